/*
 * Joins a room on a Janus SFU and runs its media through one GStreamer pipeline with two webrtcbin
 * connections, one sending and one receiving. connect() opens the signalling and builds the
 * pipeline; _publish() then builds a sending branch per source once and later only opens or shuts
 * its valve. A received stream has two halves, a decoding chain from a GStreamer thread and a
 * publication from the signalling, which _chainReady() joins in whichever order they come.
 * GStreamer callbacks reach the room through Link::post(), which queues their calls on the
 * application's thread. disconnect() and the destructor stop the pipeline on a worker that holds
 * the Link.
 */
#include "platform/rtc/gst/gst_rtc_room.h"

#include "platform/camera/media_wait.h"
#include "platform/rtc/gst/gst_rtc_client.h"
#include "platform/rtc/rtc_screen_sources.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <cmath>
#include <mutex>
#include <thread>

namespace platform {

namespace gst_rtc_room {

constexpr int kJitterMs = 50;            // the receivers' playout delay
constexpr double kSpeakingDb = -45;      // louder than this is speaking
constexpr qint64 kSpeakingHoldMs = 500;  // quieter for this long ends it
// Levels come ten times a second, so the 500 ms hold above spans about five reports in a row.
constexpr int kLevelIntervalMs = 100;
constexpr int kQualityMs = 2000;
// The payload numbers go both into a payloader's "pt" and into the caps behind it; the two must
// agree or the filter after the payloader refuses the stream.
constexpr int kOpusPayload = 111;
constexpr int kVp8Payload = 96;
constexpr int kPlayoutRate = 48000;

// These words go out in the stream descriptions and come back through sourceOf(), so a new source
// needs an entry in both.
QString sourceName(RtcTrackSource source) {
    switch (source) {
    case RtcTrackSource::microphone: return QStringLiteral("microphone");
    case RtcTrackSource::camera: return QStringLiteral("camera");
    case RtcTrackSource::screen: return QStringLiteral("screen");
    case RtcTrackSource::screenAudio: return QStringLiteral("screen_audio");
    }
    return {};
}

// The match is exact, so the ";muted" suffix has to be gone by now: "screen;muted" with type
// "video" would come out as camera. An unknown or empty description falls back on the type, video
// to camera and the rest to microphone.
RtcTrackSource sourceOf(const QString &description, const QString &type) {
    if (description == QLatin1String("screen")) return RtcTrackSource::screen;
    if (description == QLatin1String("screen_audio")) return RtcTrackSource::screenAudio;
    if (description == QLatin1String("camera")) return RtcTrackSource::camera;
    if (description == QLatin1String("microphone")) return RtcTrackSource::microphone;
    return type == QLatin1String("video") ? RtcTrackSource::camera : RtcTrackSource::microphone;
}

// The new element carries a floating reference, which gst_bin_add() takes over, so callers do not
// unref what they add to a bin. The result is null when the factory is not installed.
GstElement *make(const char *factory, const char *name = nullptr) { return gst_element_factory_make(factory, name); }

// Waits for a webrtcbin promise; the reply (owned by the promise) or none.
const GstStructure *waitPromise(GstPromise *promise) {
    // This blocks the calling thread until webrtcbin has answered. The reply lives inside the
    // promise, so whatever is wanted from it has to be read before the promise is released.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return nullptr;
    return gst_promise_get_reply(promise);
}

QString describeSdp(GstWebRTCSessionDescription *description) {
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// The description takes over the parsed message, so freeing the description frees both. Text that
// does not parse gives null.
GstWebRTCSessionDescription *makeDescription(GstWebRTCSDPType type, const QString &sdp) {
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK) return nullptr;
    return gst_webrtc_session_description_new(type, message);
}

// create-offer / create-answer; the description (caller frees) or none.
GstWebRTCSessionDescription *create(GstElement *webrtc, bool offer) {
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
    const GstStructure *reply = waitPromise(promise);
    GstWebRTCSessionDescription *description = nullptr;
    // gst_structure_get() copies a boxed value, which is why the description outlives the promise
    // released below.
    if (reply)
        gst_structure_get(reply, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                          nullptr);
    gst_promise_unref(promise);
    return description;
}

// Sets one side's description and waits until webrtcbin has taken it in, so that a following
// create() sees it. Only an "error" field in the reply counts as failure; a reply without any
// structure is a success.
bool apply(GstElement *webrtc, bool local, GstWebRTCSessionDescription *description) {
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, local ? "set-local-description" : "set-remote-description", description, promise);
    const GstStructure *reply = waitPromise(promise);
    bool ok = true;
    if (reply && gst_structure_has_field(reply, "error")) ok = false;
    gst_promise_unref(promise);
    return ok;
}

bool isLoopback(const QUrl &url) {
    const QString host = url.host();
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The lower bound is included and the upper one is not. The result is never 0, the value a Branch
// has before its SSRC is chosen, and it fits a signed 32-bit number as g_random_int_range()
// requires.
quint32 newSsrc() { return g_random_int_range(0x10000, 0x7fffffff); }

// The mid of the media section that sends `ssrc`; empty when none does.
QString midOfSsrc(const QString &sdp, quint32 ssrc) {
    // The space at the end matters: without it, looking for 70000 would also hit a line for
    // 700001.
    const QString marker = QStringLiteral("a=ssrc:%1 ").arg(ssrc);
    // Cutting at the line break before "m=" leaves the session header as the first piece and one
    // media section in each later piece, so the mid found belongs to the same section as the SSRC.
    for (const QString &section : sdp.split(QStringLiteral("\r\nm="))) {
        if (!section.contains(marker)) continue;
        const qsizetype at = section.indexOf(QStringLiteral("a=mid:"));
        if (at < 0) return {};
        const qsizetype end = section.indexOf(QStringLiteral("\r\n"), at);
        // Skips the six characters of "a=mid:" and stops at the line break. For "a=mid:video0" the
        // line is 12 long, so 12 - 6 leaves the six characters "video0"; without a line break the
        // rest of the section is taken.
        return section.mid(at + 6, end < 0 ? -1 : end - at - 6).trimmed();
    }
    return {};
}

// Request bodies, made outside the coroutines (GCC 12 rejects braced JSON literals in them).
QJsonObject publisherJoin(const QString &room, const QString &id, const QString &display) {
    return {{"request", "join"}, {"ptype", "publisher"}, {"room", room}, {"id", id}, {"display", display}};
}
// `streams` holds feedStream() objects, each naming a publisher and one of its mids, so single
// streams are subscribed rather than whole publishers.
QJsonObject subscriberJoin(const QString &room, const QJsonArray &streams) {
    return {{"request", "join"}, {"ptype", "subscriber"}, {"room", room}, {"streams", streams}, {"use_msid", false}};
}
QJsonObject subscriberUpdate(const QJsonArray &streams) { return {{"request", "update"}, {"subscribe", streams}}; }
QJsonObject plainRequest(const char *name) { return {{"request", QString::fromLatin1(name)}}; }
// The first offer of a connection goes with "publish"; a later offer renegotiates a publisher that
// already exists and goes with "configure".
QJsonObject publishRequest(bool first, const QJsonArray &descriptions) {
    return {{"request", first ? "publish" : "configure"}, {"descriptions", descriptions}};
}
QJsonObject jsep(const char *type, const QString &sdp) { return {{"type", QString::fromLatin1(type)}, {"sdp", sdp}}; }
QJsonObject feedStream(const QString &feed, const QString &mid) { return {{"feed", feed}, {"mid", mid}}; }

}  // namespace gst_rtc_room

// ---- what GStreamer's threads share with the room --------------------------------------------------

struct GstRtcRoom::Link {
    // Held while room, tap and chains are read or changed, as GStreamer's threads and the room's
    // thread both use them. It is released before anything is called out to, so that a callback
    // cannot meet it locked.
    std::mutex lock;
    // Cleared by the room's destructor; from then on post() drops its calls.
    QPointer<GstRtcRoom> room;
    // The one owned reference here. The connections and the mixer below are borrowed from the
    // pipeline, which holds them as its children, and are valid as long as it is.
    GstElement *pipeline = nullptr;
    GstElement *publisher = nullptr;
    GstElement *subscriber = nullptr;
    GstElement *mixer = nullptr;
    GstRtcClient *client = nullptr;
    PlayoutTap tap;
    // Ties the microphone's webrtcdsp to the echo probe in the playout, which it finds by this
    // name. connect() sets it before a microphone branch can be built.
    QString probeName;
    // Has to be set before newWebrtc() is called, which reads it to tune the ICE agent.
    bool loopback = false;

    struct Chain {
        QString mid;
        bool video = false;
        // Set for audio only and borrowed from the pipeline; PlayoutTrack takes a reference of its
        // own.
        GstElement *volume = nullptr;
        GstElement *depay = nullptr;           // video
        std::shared_ptr<RtcVideoTrack> track;  // video: set on the UI thread once known
    };
    // The room's own previews are kept here too, under keys such as "local:camera". This map is
    // what keeps a chain alive for its frame sink, whose callback holds just a raw pointer.
    QHash<QString, std::shared_ptr<Chain>> chains;  // by subscriber mid

    // Runs `call` with the room on the application's thread, from whichever thread it is posted.
    // The room is checked twice: here, so that nothing is queued for a room already gone, and
    // again when the queued call runs, as the room may be deleted in between. `call` must own
    // copies of what it needs, because the GStreamer objects at hand may be gone by then.
    template <class F>
    void post(F call) {
        QPointer<GstRtcRoom> target;
        {
            const std::lock_guard guard(lock);
            target = room;
        }
        if (!target) return;
        // The application object receives the call, not the room, so the queued call survives the
        // room's deletion and finds the cleared pointer instead.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, call = std::move(call)]() mutable {
                if (target) call(*target);
            },
            Qt::QueuedConnection);
    }

    // Drops the reference connect() took. The pipeline has to be in the NULL state by now; the
    // worker threads in disconnect() and in the room's destructor see to that while holding the
    // link.
    ~Link() {
        if (pipeline) gst_object_unref(pipeline);
    }
};

// One local source on its way to the SFU. It is built on first use and then kept: muting, or
// stopping a share, shuts the valve but leaves the encoder, the transceiver and the mid in place,
// so that switching on again needs no new offer.
struct GstRtcRoom::Branch {
    RtcTrackSource source = RtcTrackSource::microphone;
    GstElement *head = nullptr;   // the capture element, replaced on restart
    GstElement *entry = nullptr;  // what the capture element links to
    QString device;               // what the capture element captures
    GstElement *valve = nullptr;
    // Microphone only; restartMicrophone() changes its settings while it runs.
    GstElement *dsp = nullptr;
    GstPad *webrtcPad = nullptr;
    // Chosen before the first offer and never changed afterwards, since it is the key by which the
    // branch finds its mid in the offer.
    quint32 ssrc = 0;
    // Empty until the first offer with this branch has been made.
    QString mid;
    bool muted = false;
    std::shared_ptr<RtcPublication> publication;
    // Null for the microphone.
    std::shared_ptr<RtcVideoTrack> preview;
};

struct GstRtcRoom::Remote {
    RtcParticipantPtr participant;
    // Also holds streams that have no publication at the moment, such as a parked share.
    // _upsertPublishers() compares the two maps to tell a stream that comes back from one that is
    // new.
    QHash<QString, JanusStream> streams;                           // by the publisher's mid
    QHash<QString, std::shared_ptr<RtcPublication>> publications;  // by the publisher's mid
    QHash<QString, qint64> loudUntil;                              // by level name
};

namespace gst_rtc_room {

// ---- GStreamer callbacks (their threads) -----------------------------------------------------------

using Link = GstRtcRoom::Link;

// A synchronous handler: it runs on whichever thread posts the message, often a streaming thread,
// so it copies what it needs and posts it to the room rather than touching the room here.
GstBusSyncReply onBus(GstBus *, GstMessage *message, gpointer data) {
    auto *link = static_cast<Link *>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_LATENCY:
        // Branches join the running pipeline: its latency is worked out again for them.
        link->post([](GstRtcRoom &room) { room.latencyChanged(); });
        break;
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *structure = gst_message_get_structure(message);
        if (!structure || !gst_structure_has_name(structure, "level")) break;
        const GValue *rms = gst_structure_get_value(structure, "rms");
        if (!rms) break;
        // The level element gives one RMS value in dB for each channel, and the loudest counts.
        // The start value lies far below the speaking threshold, so a report without values reads
        // as silence.
        double loudest = -200;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        auto *values = static_cast<GValueArray *>(g_value_get_boxed(rms));
        for (guint i = 0; values && i < values->n_values; ++i)
            loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(values, i)));
#pragma GCC diagnostic pop
        // The element's name tells levelArrived() whose level it is: "level_local" for the own
        // microphone, "level_" and the subscriber mid for a received stream.
        const QString name = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
        link->post([name, loudest](GstRtcRoom &room) { room.levelArrived(name, loudest); });
        break;
    }
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) gst_message_parse_error(message, &error, &debug);
        else gst_message_parse_warning(message, &error, &debug);
        if (link->client)
            link->client->log(
                GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? QStringLiteral("ERROR") : QStringLiteral("WARNING"),
                QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                error ? QString::fromUtf8(error->message) : QString(), QString::fromUtf8(debug ? debug : ""));
        if (error) g_error_free(error);
        g_free(debug);
        break;
    }
    default: break;
    }
    // Nothing reads this bus from a main loop, so a message passed on would stay in its queue;
    // dropping it ends it here.
    return GST_BUS_DROP;
}

// link->publisher is known by the time this runs, as gathering begins with a local description and
// not when the element is made. A candidate not from the publisher therefore belongs to the
// subscriber.
void onCandidate(GstElement *webrtc, guint mLine, gchar *candidate, gpointer data) {
    auto *link = static_cast<Link *>(data);
    const bool publisher = webrtc == link->publisher;
    const QString text = QString::fromUtf8(candidate);
    link->post([publisher, text, mLine](GstRtcRoom &room) { room.candidateArrived(publisher, text, int(mLine)); });
}

// Once gathering is complete an empty candidate is posted as the end mark. It goes through the
// same queue as the candidates, so it arrives behind those posted before it.
void onGathering(GstElement *webrtc, GParamSpec *, gpointer data) {
    auto *link = static_cast<Link *>(data);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
    const bool publisher = webrtc == link->publisher;
    link->post([publisher](GstRtcRoom &room) { room.candidateArrived(publisher, QString(), 0); });
}

// Only "failed" is passed on, because a "disconnected" connection may still recover;
// _pollQuality() shows that state as poor quality meanwhile.
void onIceState(GstElement *webrtc, GParamSpec *, gpointer data) {
    auto *link = static_cast<Link *>(data);
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_CONNECTION_STATE_FAILED) return;
    link->post([](GstRtcRoom &room) { room.iceFailed(); });
}

// Runs on the sink's streaming thread. A missing sample, odd caps or a short buffer loses that one
// frame, yet the answer is still OK, because an error here would stop the stream for good.
GstFlowReturn onVideoSample(GstAppSink *sink, gpointer data) {
    auto *chain = static_cast<Link::Chain *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstCaps *caps = gst_sample_get_caps(sample);
    const GstStructure *structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    int width = 0;
    int height = 0;
    if (structure) {
        gst_structure_get_int(structure, "width", &width);
        gst_structure_get_int(structure, "height", &height);
    }
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The picture is read as four bytes a pixel without row padding: 1280x720 needs 3,686,400
        // bytes, and a smaller buffer is passed over.
        if (map.size >= gsize(width) * gsize(height) * 4) {
            QImage frame(map.data, width, height, width * 4, QImage::Format_RGB32);
            // The image only borrows the mapped memory, so it is copied before the unmap below.
            // Until the room's thread has given the chain a track, frames are thrown away.
            if (chain->track) chain->track->pushFrame(frame.copy());
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// A video sink that hands frames to `chain`'s track; the chain outlives the pipeline.
GstElement *frameSink(Link::Chain *chain) {
    GstElement *sink = make("appsink");
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
    // BGRx has the byte order of QImage's RGB32 on little-endian machines. Frames are shown as
    // they come instead of by their timestamps, and only the newest is kept, so a slow reader does
    // not hold up the decoder. With "async" off the sink can join a playing pipeline without
    // waiting for a first frame.
    g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 1, "drop", TRUE, "async", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onVideoSample;
    // The callbacks structure is copied, so a local one will do, but `chain` is passed as a bare
    // pointer with no release function: the caller must keep the chain in Link::chains.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, chain, nullptr);
    return sink;
}

// Hands the mixed playout to the tap, on the mixer's streaming thread. The samples are 16-bit mono
// at 48 kHz, fixed by the caps filter this probe sits on, and become floats from -1 up to just
// under 1: -32768 gives -1.0 and 16384 gives 0.5.
GstPadProbeReturn onPlayout(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *link = static_cast<Link *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer) return GST_PAD_PROBE_OK;
    GstRtcRoom::PlayoutTap tap;
    {
        const std::lock_guard guard(link->lock);
        // The tap is copied and then called without the lock, so that a tap which calls
        // setPlayoutTap() does not deadlock, and a slow one does not hold up other users of the
        // link.
        tap = link->tap;
    }
    if (!tap) return GST_PAD_PROBE_OK;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *pcm = reinterpret_cast<const qint16 *>(map.data);
        std::vector<float> samples(map.size / sizeof(qint16));
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(pcm[i]) / 32768.0f;
        gst_buffer_unmap(buffer, &map);
        tap(samples.data(), int(samples.size()));
    }
    return GST_PAD_PROBE_OK;
}

// Adds first and links second, since elements can only be linked inside the same bin. Returns the
// last element, or null for an empty list. The elements stay in their initial state until
// syncAll() or the pipeline's own state change brings them up.
GstElement *addAll(GstElement *pipeline, std::initializer_list<GstElement *> elements) {
    for (GstElement *element : elements) gst_bin_add(GST_BIN(pipeline), element);
    GstElement *previous = nullptr;
    for (GstElement *element : elements) {
        if (previous) gst_element_link(previous, element);
        previous = element;
    }
    return previous;
}

// An element added to a running pipeline does not start by itself; each one has to be brought to
// its parent's state.
void syncAll(std::initializer_list<GstElement *> elements) {
    for (GstElement *element : elements) gst_element_sync_state_with_parent(element);
}

// A remote stream arrived on the subscriber connection: decode it into the mixer or a frame sink.
void onSubscriberPad(GstElement *webrtc, GstPad *pad, gpointer data) {
    auto *link = static_cast<Link *>(data);
    // webrtcbin announces its sending pads through the same signal, and only pads that give out
    // received media are wanted.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    gchar *midText = nullptr;
    if (transceiver) g_object_get(transceiver, "mid", &midText, nullptr);
    // The subscriber mid is the key for the rest of the stream's life: it names the chain, the
    // level element and, through _subMids, the publication.
    const QString mid = QString::fromUtf8(midText ? midText : "");
    g_free(midText);
    if (transceiver) gst_object_unref(transceiver);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    // A new pad may have no fixed caps yet; the caps it could produce name the media type just as
    // well.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *structure = gst_caps_get_structure(caps, 0);
    const bool video = g_strcmp0(gst_structure_get_string(structure, "media"), "video") == 0;
    gst_caps_unref(caps);

    auto chain = std::make_shared<Link::Chain>();
    chain->mid = mid;
    chain->video = video;
    GstElement *pipeline = link->pipeline;
    GstElement *queue = make("queue");
    if (video) {
        GstElement *depay = make("rtpvp8depay");
        // A stream that resumes (or lost packets) asks the sender for a key frame at once.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(depay), "request-keyframe"))
            g_object_set(depay, "request-keyframe", TRUE, "wait-for-keyframe", TRUE, nullptr);
        // Kept so that setSubscribed() can ask the sender for a key frame through this element.
        chain->depay = depay;
        GstElement *decode = make("vp8dec");
        GstElement *convert = make("videoconvert");
        GstElement *sink = frameSink(chain.get());
        addAll(pipeline, {queue, depay, decode, convert, sink});
        syncAll({queue, depay, decode, convert, sink});
    } else {
        GstElement *depay = make("rtpopusdepay");
        GstElement *decode = make("opusdec");
        GstElement *convert = make("audioconvert");
        GstElement *resample = make("audioresample");
        // levelArrived() cuts the six characters of "level_" off again to get the mid back.
        const QByteArray levelName = QStringLiteral("level_%1").arg(mid).toUtf8();
        GstElement *level = make("level", levelName.constData());
        g_object_set(level, "interval", guint64(kLevelIntervalMs) * GST_MSECOND, "post-messages", TRUE, nullptr);
        GstElement *volume = make("volume");
        GstElement *convertOut = make("audioconvert");
        GstElement *filter = make("capsfilter");
        GstCaps *raw = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
        g_object_set(filter, "caps", raw, nullptr);
        gst_caps_unref(raw);
        chain->volume = volume;
        // The level is measured before the volume element, so a participant still shows as
        // speaking when turned down or muted on this side only.
        addAll(pipeline, {queue, depay, decode, convert, resample, level, volume, convertOut, filter});
        GstPad *mixerPad = gst_element_request_pad_simple(link->mixer, "sink_%u");
        GstPad *filterPad = gst_element_get_static_pad(filter, "src");
        gst_pad_link(filterPad, mixerPad);
        gst_object_unref(filterPad);
        gst_object_unref(mixerPad);
        syncAll({queue, depay, decode, convert, resample, level, volume, convertOut, filter});
    }
    GstPad *sinkPad = gst_element_get_static_pad(queue, "sink");
    // Linked last, when the chain is already up, because a buffer pushed into an element that has
    // not started would be refused and would stop the stream.
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    {
        const std::lock_guard guard(link->lock);
        // Stored before the post below, so that the room finds the chain when chainArrived() runs.
        // This reference also keeps the chain alive once the local one goes.
        link->chains.insert(mid, chain);
    }
    link->post([mid](GstRtcRoom &room) { room.chainArrived(mid); });
    (void)webrtc;
}

// The ICE agent of a connection: held to 127.0.0.1 for a loopback SFU, no TCP candidates.
void tuneIce(GstElement *webrtc, bool loopback) {
    GstWebRTCICE *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice) return;
    // The agent's properties differ between versions, and setting one that is not there gives a
    // GLib warning, so it is looked up first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp")) g_object_set(ice, "ice-tcp", FALSE, nullptr);
    if (loopback) {
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    }
    gst_object_unref(ice);
}

// Debian's libnice would look for UPnP routers (SSDP multicast) while gathering: the agents of
// this pipeline's ICE elements are switched off from it as the elements appear.
void onDeepAdded(GstBin *, GstBin *, GstElement *element, gpointer) {
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory) return;
    const gchar *name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    // Only these two elements of the ICE transport have the "agent" property read below.
    if (g_strcmp0(name, "nicesrc") != 0 && g_strcmp0(name, "nicesink") != 0) return;
    GObject *agent = nullptr;
    g_object_get(element, "agent", &agent, nullptr);
    if (!agent) return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
}

// Makes one connection; link->loopback must be set before. The signals are connected before the
// element joins the pipeline, so no state change is missed. With max-bundle the streams of a
// connection share one transport.
GstElement *newWebrtc(Link *link, const char *name) {
    GstElement *webrtc = make("webrtcbin", name);
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", guint(kJitterMs), nullptr);
    tuneIce(webrtc, link->loopback);
    g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(onCandidate), link);
    g_signal_connect(webrtc, "notify::ice-gathering-state", G_CALLBACK(onGathering), link);
    g_signal_connect(webrtc, "notify::ice-connection-state", G_CALLBACK(onIceState), link);
    return webrtc;
}

}  // namespace gst_rtc_room

// ---- the room ---------------------------------------------------------------------------------------

GstRtcRoom::GstRtcRoom(GstRtcClient *client, RtcRoomOptions options)
    : _client(client),
      _options(std::move(options)),
      _link(std::make_shared<Link>()) {
    // No lock is needed yet, as no GStreamer thread exists before connect() builds the pipeline.
    _link->room = this;
    _link->client = client;
    QObject::connect(&_signalling, &JanusSignalling::event, this, &GstRtcRoom::_onEvent);
    QObject::connect(&_signalling, &JanusSignalling::lost, this,
                     [this] { _lost(RtcDisconnectReason::connectionLost); });
    QObject::connect(&_signalling, &JanusSignalling::logLine, this, [this](const QString &line) {
        _client->log(QStringLiteral("DEBUG"), QStringLiteral("signalling"), line);
    });
    // Only set up here; connect() starts the timer after the join, and disconnect() or _lost()
    // stops it.
    _qualityTimer.setInterval(gst_rtc_room::kQualityMs);
    QObject::connect(&_qualityTimer, &QTimer::timeout, this, &GstRtcRoom::_pollQuality);
}

GstRtcRoom::~GstRtcRoom() {
    {
        // After this block no GStreamer thread can queue a new call for the room, and calls
        // already queued find it gone. The link itself lives on for the callbacks that still use
        // it.
        const std::lock_guard guard(_link->lock);
        _link->room = nullptr;
        _link->tap = nullptr;
    }
    _signalling.close();
    if (_link->pipeline) {
        // Nothing waits here: the link (and the pipeline it holds) goes with the worker.
        std::thread([link = _link] { gst_element_set_state(link->pipeline, GST_STATE_NULL); }).detach();
    }
}

// A tap that is being called right now finishes on its own copy, so the old one may still be
// running, or even run once more, when this returns.
void GstRtcRoom::setPlayoutTap(PlayoutTap tap) {
    const std::lock_guard guard(_link->lock);
    _link->tap = std::move(tap);
}

// Null before the join is complete and after disconnect(). After a lost connection it still
// answers, since _lost() leaves _joined set.
RtcParticipantPtr GstRtcRoom::localParticipant() const { return _joined ? _local : nullptr; }

QList<RtcParticipantPtr> GstRtcRoom::remoteParticipants() const {
    QList<RtcParticipantPtr> list;
    for (const auto &remote : _remotes) list.append(remote->participant);
    return list;
}

// Joins as publisher, builds the pipeline and lists those already in the room. The arguments are
// taken by value because they have to outlive the waits. Failures are thrown to the awaiter;
// _joined is still false then, so _publish() does nothing.
QCoro::Task<> GstRtcRoom::connect(QString url, QString token, QString identity, QString displayName, QString roomName) {
    const QUrl address(url);
    _identity = identity;
    _roomName = roomName;
    // Set before the two connections are made below, which read it.
    _link->loopback = gst_rtc_room::isLoopback(address);
    // A room closed while it joins is gone when its waits end: nothing of it is touched then.
    QPointer<GstRtcRoom> self(this);
    co_await _signalling.open(address, token);
    if (!self) co_return;
    // This handle sends only. Receiving gets a handle of its own in _subscribe(), once there is
    // something to receive.
    _pubHandle = co_await _signalling.attach();
    if (!self) co_return;
    const JanusMessage joined =
        co_await _signalling.request(_pubHandle, gst_rtc_room::publisherJoin(roomName, identity, displayName));
    if (!self) co_return;
    if (joined.type != JanusMessage::Type::joined)
        throw RtcError(RtcErrorKind::unsupportedServer, QStringLiteral("media server: unexpected join answer"));

    // The pipeline: two connections and the playout (a silent live input keeps the mixer going).
    GstElement *pipeline = gst_pipeline_new(nullptr);
    // Turns the floating reference into an owned one, which ~Link() gives back.
    _link->pipeline = GST_ELEMENT(gst_object_ref_sink(pipeline));
    // Connected before the connections are added, so that their ICE elements are seen as they
    // appear.
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(gst_rtc_room::onDeepAdded), nullptr);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    // The bus, the signals and the pad probe hold the link as a bare pointer. That holds good
    // because the worker that stops the pipeline keeps a shared reference until the streaming
    // threads have ended.
    gst_bus_set_sync_handler(bus, gst_rtc_room::onBus, _link.get(), nullptr);
    gst_object_unref(bus);
    _link->publisher = gst_rtc_room::newWebrtc(_link.get(), "publisher");
    _link->subscriber = gst_rtc_room::newWebrtc(_link.get(), "subscriber");
    g_signal_connect(_link->subscriber, "pad-added", G_CALLBACK(gst_rtc_room::onSubscriberPad), _link.get());
    gst_bin_add_many(GST_BIN(pipeline), _link->publisher, _link->subscriber, nullptr);

    GstElement *silence = gst_rtc_room::make("audiotestsrc");
    g_object_set(silence, "is-live", TRUE, "wave", 4 /* silence */, nullptr);
    GstElement *silenceCaps = gst_rtc_room::make("capsfilter");
    // The same caps serve the silence and the mixer's output. onPlayout() reads the buffers as
    // 16-bit samples, so changing the format here means changing it there, and in
    // onSubscriberPad() too.
    GstCaps *raw = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
    g_object_set(silenceCaps, "caps", raw, nullptr);
    _link->mixer = gst_rtc_room::make("audiomixer");
    GstElement *mixed = gst_rtc_room::make("capsfilter");
    g_object_set(mixed, "caps", raw, nullptr);
    gst_caps_unref(raw);
    // The room's address in hexadecimal keeps the name unique among the rooms of this process, so
    // a microphone does not pick up another room's probe.
    _link->probeName = QStringLiteral("echoprobe_%1").arg(quintptr(this), 0, 16);
    // Placed behind the mixer, the probe hears the sum of the voices, which is the signal the
    // microphone's webrtcdsp has to take out as echo.
    GstElement *probe = gst_rtc_room::make("webrtcechoprobe", _link->probeName.toUtf8().constData());
    GstElement *convert = gst_rtc_room::make("audioconvert");
    const QString output = _client->selectedDevice(RtcDeviceKind::audioOutput);
    GstElement *sink = nullptr;
    if (!_client->synthetic() && qEnvironmentVariable("HADREL_AUDIO_OUTPUT") != QLatin1String("null"))
        sink = gst_rtc_room::make("pulsesink");
    if (sink) {
        if (!output.isEmpty()) g_object_set(sink, "device", output.toUtf8().constData(), nullptr);
    } else {
        sink = gst_rtc_room::make("fakesink");
        // Makes the sink follow the clock as a sound card would; otherwise it would swallow
        // buffers as soon as they come. It also serves when pulsesink is not installed.
        g_object_set(sink, "sync", TRUE, nullptr);
    }
    g_object_set(sink, "async", FALSE, nullptr);
    gst_rtc_room::addAll(pipeline, {silence, silenceCaps});
    gst_rtc_room::addAll(pipeline, {_link->mixer, mixed, probe, convert, sink});
    // Linking to the mixer requests an input pad from it, as onSubscriberPad() does by hand for
    // each received audio stream. The silence therefore has to be a chain apart from the playout.
    gst_element_link(silenceCaps, _link->mixer);
    GstPad *mixedPad = gst_element_get_static_pad(mixed, "src");
    // The probe sits on the mixer's caps filter, so the tap gets the fixed format whatever the
    // output device asks for.
    gst_pad_add_probe(mixedPad, GST_PAD_PROBE_TYPE_BUFFER, gst_rtc_room::onPlayout, _link.get(), nullptr);
    gst_object_unref(mixedPad);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw RtcError(RtcErrorKind::device, QStringLiteral("the media pipeline did not start"));

    _local = std::make_shared<RtcParticipant>();
    _local->identity = identity;
    _local->name = displayName;
    _local->local = true;
    // Counted before the others are listed, so the own participant comes ahead of those who were
    // there first.
    _local->joinOrder = _joinCounter++;
    // Set once the pipeline runs, because _publish() and _pollQuality() take it as leave to use
    // the pipeline.
    _joined = true;
    _qualityTimer.start();
    _client->log(QStringLiteral("INFO"), QStringLiteral("signalling"), QStringLiteral("joined room as publisher"));

    // Attendees come first, so that those who send nothing are listed too; one who is also in the
    // publishers' list is then found by identity and gets streams, not a second entry. With
    // `announce` false no participantConnected is sent for people who were there before.
    for (const JanusPublisher &attendee : joined.attendees) _upsertPublishers({attendee}, false);
    _upsertPublishers(joined.publishers, false);
}

// Leaves the room, stops the pipeline and waits at most `timeoutMs` for that. "leave" has to go
// out before the signalling closes. If the time runs out, the worker carries on alone and its
// reference to the link keeps the pipeline until it is done.
QCoro::Task<> GstRtcRoom::disconnect(int timeoutMs) {
    // False after _lost(), which has already sent `disconnected`; so the signal comes once, from
    // whichever of the two was first.
    const bool wasJoined = _joined && !_gone;
    _gone = true;
    _joined = false;
    _qualityTimer.stop();
    if (_signalling.isOpen() && _pubHandle) _signalling.send(_pubHandle, gst_rtc_room::plainRequest("leave"));
    _signalling.close();
    {
        const std::lock_guard guard(_link->lock);
        _link->tap = nullptr;
    }
    if (_link->pipeline) {
        SettleOnce down;
        std::thread([link = _link, done = down.settler()] {
            // The change to NULL waits for the streaming threads to end, which may take a while;
            // on the room's thread it would freeze the interface.
            gst_element_set_state(link->pipeline, GST_STATE_NULL);
            QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
        }).detach();
        QPointer<GstRtcRoom> self(this);
        co_await down.wait(std::chrono::milliseconds(timeoutMs));
        if (!self) co_return;
    }
    if (wasJoined) Q_EMIT disconnected(RtcDisconnectReason::clientInitiated);
}

// The one exit for an end that this side did not ask for. Calls before the join, or after the
// first end, do nothing, so several causes at once make a single signal. The pipeline keeps
// running until disconnect() or the destructor stops it.
void GstRtcRoom::_lost(RtcDisconnectReason reason) {
    if (_gone || !_joined) return;
    _gone = true;
    _qualityTimer.stop();
    _client->log(QStringLiteral("INFO"), QStringLiteral("signalling"),
                 QStringLiteral("room lost: ") + rtcDisconnectReasonName(reason));
    Q_EMIT disconnected(reason);
}

// ---- local media ---------------------------------------------------------------------------------------

QCoro::Task<> GstRtcRoom::setMicrophoneEnabled(bool on, RtcAudioCaptureOptions options) {
    return _publish(RtcTrackSource::microphone, on, options.deviceId, {}, 0, 0, options);
}

QCoro::Task<> GstRtcRoom::setCameraEnabled(bool on, RtcCameraCaptureOptions options) {
    return _publish(RtcTrackSource::camera, on, options.deviceId, QSize(options.width, options.height), options.fps,
                    options.maxBitrate, {});
}

QCoro::Task<> GstRtcRoom::setScreenShareEnabled(bool on, RtcScreenCaptureOptions options) {
    // The lower of the two rates counts: 60 asked with a capture limit of 30 gives 30.
    return _publish(RtcTrackSource::screen, on, options.sourceId, QSize(options.width, options.height),
                    std::min(options.fps, options.maxCaptureFps), options.maxBitrate, {});
}

namespace gst_rtc_room {

// The capture element of a source: a device, or a synthetic test source.
GstElement *captureElement(GstRtcClient *client, RtcTrackSource source, const QString &device,
                           const QString &identity) {
    // A device id that begins with "synthetic" picks a test source for this one capture, even when
    // the client as a whole uses real devices.
    const bool synthetic = client->synthetic() || device.startsWith(QLatin1String("synthetic"));
    GstElement *element = nullptr;
    if (source == RtcTrackSource::microphone) {
        if (synthetic) {
            element = make("audiotestsrc");
            // A sine at -20 dBFS, the client's pitch for this identity.
            g_object_set(element, "is-live", TRUE, "wave", 0, "freq", client->syntheticTone(identity), "volume", 0.1,
                         nullptr);
        } else {
            element = make("pulsesrc");
            // Without an id the property is left alone, so the sound server's default device is
            // used. The same holds for the camera below.
            if (element && !device.isEmpty()) g_object_set(element, "device", device.toUtf8().constData(), nullptr);
        }
    } else if (source == RtcTrackSource::camera) {
        if (synthetic) {
            element = make("videotestsrc");
            g_object_set(element, "is-live", TRUE, "pattern", 18 /* ball */, nullptr);
        } else {
            element = make("v4l2src");
            if (element && !device.isEmpty()) g_object_set(element, "device", device.toUtf8().constData(), nullptr);
        }
    } else {
        if (synthetic || device == QLatin1String(RtcScreenSources::kSyntheticId)) {
            element = make("videotestsrc");
            g_object_set(element, "is-live", TRUE, "pattern", 0 /* smpte */, nullptr);
        } else {
            element = make("ximagesrc");
            if (element) {
                // With damage tracking off, the whole picture is grabbed for each frame instead of
                // only the changed parts.
                g_object_set(element, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
                if (RtcScreenSources::isWindow(device)) {
                    g_object_set(element, "xid", gulong(RtcScreenSources::windowId(device)), nullptr);
                } else {
                    const QList<QScreen *> screens = QGuiApplication::screens();
                    const int index = RtcScreenSources::screenIndex(device);
                    // An index that fits no current screen, for instance because the screen was
                    // unplugged, leaves the area unset and the whole X display is captured.
                    if (index >= 0 && index < screens.size()) {
                        const QRect area = screens.at(index)->geometry();
                        // QRect::right() is left + width - 1, and ximagesrc counts its end column
                        // in: a screen 1920 wide at 0 gives 0 to 1919. The rows go the same way.
                        g_object_set(element, "startx", guint(area.left()), "starty", guint(area.top()), "endx",
                                     guint(area.right()), "endy", guint(area.bottom()), nullptr);
                    }
                }
            }
        }
    }
    return element;
}

}  // namespace gst_rtc_room

// Switches one source on or off. When the source has a branch already, only its valve, its flag
// and the description sent to the others change; switching off a source that never ran does
// nothing. Otherwise the branch is built inside the running pipeline, started and negotiated, and
// the publication is shown only after the SFU has answered.
QCoro::Task<> GstRtcRoom::_publish(RtcTrackSource source, bool on, QString device, QSize size, double fps, int bitrate,
                                   RtcAudioCaptureOptions audio) {
    if (!_joined || _gone) co_return;
    std::shared_ptr<Branch> branch;
    for (const auto &item : _branches)
        if (item->source == source) branch = item;
    if (branch) {
        // A share of another source resumes the parked stream on the new source.
        if (on && source == RtcTrackSource::screen && device != branch->device) _replaceCapture(*branch, device);
        // Already in the wanted state: with muted true and `on` false this compares true with
        // true. A running share that has just moved to another source also ends here, with no
        // signal, as its publication stays the same.
        if (branch->muted == !on) co_return;
        branch->muted = !on;
        // A closed valve drops the buffers in front of the encoder. The capture itself goes on, so
        // the device stays open and the own preview keeps moving.
        g_object_set(branch->valve, "drop", gboolean(!on), nullptr);
        if (on && branch->source != RtcTrackSource::microphone) {
            // The far side needs a key frame to show the picture again.
            GstPad *pad = gst_element_get_static_pad(branch->valve, "src");
            // Pushed out of the valve, the event travels downstream to the encoder behind it. It
            // is sent after the valve has opened, so that the next picture let through is the one
            // coded as a key frame.
            gst_pad_push_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM,
                                                         gst_structure_new("GstForceKeyUnit", "all-headers",
                                                                           G_TYPE_BOOLEAN, TRUE, nullptr)));
            gst_object_unref(pad);
        }
        if (source == RtcTrackSource::screen) {
            // A stopped share is no publication of its own any more; its stream stays parked.
            if (on) _local->publications.append(branch->publication);
            else _local->publications.removeAll(branch->publication);
            branch->publication->muted = !on;
            // Sent after the flag has changed, since the descriptions are built from it; ";muted"
            // behind "screen" is what tells the others that the share is parked.
            _sendDescriptions();
            if (on) Q_EMIT localTrackPublished();
            else Q_EMIT localTrackUnpublished();
            co_return;
        }
        branch->publication->muted = !on;
        _sendDescriptions();
        if (on) Q_EMIT trackUnmuted(_identity);
        else Q_EMIT trackMuted(_identity);
        co_return;
    }
    if (!on) co_return;

    // A new branch: capture → processing → encoder → payloader → a send-only transceiver.
    GstElement *pipeline = _link->pipeline;
    branch = std::make_shared<Branch>();
    branch->source = source;
    branch->head = gst_rtc_room::captureElement(_client, source, device, _identity);
    branch->device = device;
    // Checked before anything joins the pipeline, so a missing capture plug-in leaves the pipeline
    // and the list of branches as they were.
    if (!branch->head)
        throw RtcError(RtcErrorKind::device, QStringLiteral("NotFoundError: Requested device not found"));
    const quint32 ssrc = gst_rtc_room::newSsrc();
    // The same number goes to the payloader and into the RTP caps, from which webrtcbin writes it
    // into the offer; midOfSsrc() finds the branch's section by it.
    branch->ssrc = ssrc;
    branch->valve = gst_rtc_room::make("valve");
    GstElement *payFilter = gst_rtc_room::make("capsfilter");
    GstCaps *rtpCaps = nullptr;
    GstElement *last = nullptr;
    const bool audioBranch = source == RtcTrackSource::microphone;
    if (audioBranch) {
        GstElement *convert = gst_rtc_room::make("audioconvert");
        GstElement *resample = gst_rtc_room::make("audioresample");
        GstElement *filter = gst_rtc_room::make("capsfilter");
        // webrtcdsp takes only a few sample rates, 48000 among them, so the capture is converted
        // before it and not after.
        GstCaps *raw = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
        g_object_set(filter, "caps", raw, nullptr);
        gst_caps_unref(raw);
        branch->dsp = gst_rtc_room::make("webrtcdsp");
        g_object_set(branch->dsp, "probe", _link->probeName.toUtf8().constData(), "noise-suppression",
                     gboolean(audio.noiseSuppression), "echo-cancel", gboolean(audio.echoCancellation), "gain-control",
                     gboolean(audio.autoGainControl), "high-pass-filter", gboolean(audio.highPassFilter), nullptr);
        // The name is the one levelArrived() knows. As the element stands before the valve,
        // reports keep coming while muted, and levelArrived() discounts them by the muted flag.
        GstElement *level = gst_rtc_room::make("level", "level_local");
        g_object_set(level, "interval", guint64(gst_rtc_room::kLevelIntervalMs) * GST_MSECOND, "post-messages", TRUE,
                     nullptr);
        GstElement *convertOut = gst_rtc_room::make("audioconvert");
        GstElement *encode = gst_rtc_room::make("opusenc");
        g_object_set(encode, "dtx", gboolean(_options.dtx), "inband-fec", TRUE, "bitrate", 32000, nullptr);
        GstElement *pay = gst_rtc_room::make("rtpopuspay");
        g_object_set(pay, "pt", gst_rtc_room::kOpusPayload, "ssrc", ssrc, nullptr);
        // Opus is written with a clock rate of 48000 and two channels in SDP even when the sound
        // is mono, hence the "2" although the capture has one channel.
        rtpCaps =
            gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING,
                                "OPUS", "payload", G_TYPE_INT, gst_rtc_room::kOpusPayload, "clock-rate", G_TYPE_INT,
                                48000, "encoding-params", G_TYPE_STRING, "2", "ssrc", G_TYPE_UINT, ssrc, nullptr);
        g_object_set(payFilter, "caps", rtpCaps, nullptr);
        gst_rtc_room::addAll(pipeline, {branch->head, convert, resample, filter, branch->dsp, level, branch->valve,
                                        convertOut, encode, pay, payFilter});
        // A replacement capture element links here, so the chain from this point on survives a
        // change of device.
        branch->entry = convert;
        last = payFilter;
    } else {
        const QSize picture = _client->synthetic() ? _client->syntheticSize() : size;
        // Rounds to whole frames and never below one: 29.97 becomes 30, and 0.2 would round to 0
        // and is raised to 1. The caps and the key frame distance below both need a positive rate.
        const int rate = _client->synthetic() ? _client->syntheticFps() : std::max(1, int(std::lround(fps)));
        GstElement *convert = gst_rtc_room::make("videoconvert");
        GstElement *scale = gst_rtc_room::make("videoscale");
        GstElement *videoRate = gst_rtc_room::make("videorate");
        // Frames are only left out, never repeated: a screen grabbed at 10 frames a second stays
        // at 10 when 30 are allowed. The time before the first frame is not filled up either.
        g_object_set(videoRate, "skip-to-first", TRUE, "drop-only", TRUE, nullptr);
        GstElement *filter = gst_rtc_room::make("capsfilter");
        // The fixed size and format let _replaceCapture() put in a source of another size without
        // the encoder noticing.
        GstCaps *raw = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
                                           picture.width(), "height", G_TYPE_INT, picture.height(), "framerate",
                                           GST_TYPE_FRACTION, rate, 1, nullptr);
        g_object_set(filter, "caps", raw, nullptr);
        gst_caps_unref(raw);
        // One arm goes to the encoder, the other to the own preview. The valve sits in the
        // encoder's arm only, and a queue in each arm gives it a thread of its own, so neither
        // holds up the other.
        GstElement *tee = gst_rtc_room::make("tee");
        GstElement *sendQueue = gst_rtc_room::make("queue");
        GstElement *encode = gst_rtc_room::make("vp8enc");
        // Tuned for live sending: the shortest encoding deadline, a constant rate, and 2.5 Mbit/s
        // when the caller names none. A key frame comes at the latest after 2 * rate frames, which
        // is two seconds: 60 frames at 30 a second.
        g_object_set(encode, "deadline", gint64(1), "target-bitrate", bitrate > 0 ? bitrate : 2'500'000, "cpu-used", 8,
                     "keyframe-max-dist", 2 * rate, "error-resilient", 1, "end-usage", 1 /* cbr */, "threads", 2,
                     nullptr);
        GstElement *pay = gst_rtc_room::make("rtpvp8pay");
        g_object_set(pay, "pt", gst_rtc_room::kVp8Payload, "ssrc", ssrc, "picture-id-mode", 2, nullptr);
        rtpCaps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name",
                                      G_TYPE_STRING, "VP8", "payload", G_TYPE_INT, gst_rtc_room::kVp8Payload,
                                      "clock-rate", G_TYPE_INT, 90000, "ssrc", G_TYPE_UINT, ssrc, nullptr);
        g_object_set(payFilter, "caps", rtpCaps, nullptr);
        gst_rtc_room::addAll(pipeline, {branch->head, convert, scale, videoRate, filter, tee, sendQueue, branch->valve,
                                        encode, pay, payFilter});
        // The own picture, for the local tile.
        branch->preview = std::make_shared<RtcVideoTrack>(source, true);
        auto chain = std::make_shared<Link::Chain>();
        chain->video = true;
        // Set before the sink exists, so the first frame already finds its track. A received chain
        // gets its track later, in _chainReady().
        chain->track = branch->preview;
        GstElement *previewQueue = gst_rtc_room::make("queue");
        // Holds a single frame and drops rather than waits, so a slow preview loses pictures
        // instead of stalling the tee and with it the sending.
        g_object_set(previewQueue, "leaky", 2, "max-size-buffers", 1, nullptr);
        GstElement *previewConvert = gst_rtc_room::make("videoconvert");
        GstElement *previewSink = gst_rtc_room::frameSink(chain.get());
        gst_rtc_room::addAll(pipeline, {previewQueue, previewConvert, previewSink});
        gst_element_link(tee, previewQueue);
        {
            const std::lock_guard guard(_link->lock);
            // The prefix keeps previews apart from the subscriber mids in the same map. The entry
            // has to be there before the sink starts, since it is what keeps the chain alive.
            _link->chains.insert(QStringLiteral("local:") + gst_rtc_room::sourceName(source), chain);
        }
        gst_rtc_room::syncAll({previewQueue, previewConvert, previewSink});
        branch->entry = convert;
        last = payFilter;
        (void)sendQueue;
    }
    // Requesting the pad also creates the transceiver that is set up below. Both must be ready
    // before the offer is made, because the offer is written from them.
    branch->webrtcPad = gst_element_request_pad_simple(_link->publisher, "sink_%u");
    GstPad *out = gst_element_get_static_pad(last, "src");
    gst_pad_link(out, branch->webrtcPad);
    gst_object_unref(out);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(branch->webrtcPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences",
                     rtpCaps, nullptr);
        gst_object_unref(transceiver);
    }
    gst_caps_unref(rtpCaps);
    // Bring the new elements up, sink side first.
    GstIterator *iterator = gst_bin_iterate_elements(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(iterator, &item) == GST_ITERATOR_OK) {
        GstElement *element = GST_ELEMENT(g_value_get_object(&item));
        // The loop covers the whole pipeline and not just the new branch, so elements already
        // playing are passed over.
        if (GST_STATE(element) != GST_STATE_PLAYING) gst_element_sync_state_with_parent(element);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(iterator);

    auto publication = std::make_shared<RtcPublication>();
    publication->kind = audioBranch ? RtcTrackKind::audio : RtcTrackKind::video;
    publication->source = source;
    publication->subscribed = true;
    publication->track = audioBranch ? std::make_shared<RtcTrack>(RtcTrackKind::audio, source, true)
                                     : std::static_pointer_cast<RtcTrack>(branch->preview);
    branch->publication = publication;
    // The branch has to be listed before the negotiation, which goes through _branches to find the
    // mids and to write the descriptions.
    _branches.append(branch);
    QPointer<GstRtcRoom> self(this);
    co_await _negotiatePublisher();
    if (!self) co_return;
    // The mid is fixed by the offer, so the publication gets its id only now; before this point
    // the local participant does not show it.
    publication->sid = branch->mid;
    _local->publications.append(publication);
    Q_EMIT localTrackPublished();
}

QCoro::Task<> GstRtcRoom::_negotiatePublisher() {
    // One negotiation at a time: a call that comes while another waits for the SFU leaves a note
    // and returns at once. The running one then goes round again with a new offer that covers both
    // branches.
    if (_pubNegotiating) {
        _pubAgain = true;
        co_return;
    }
    _pubNegotiating = true;
    do {
        _pubAgain = false;
        GstWebRTCSessionDescription *offer = gst_rtc_room::create(_link->publisher, true);
        if (!offer) {
            _pubNegotiating = false;
            throw RtcError(RtcErrorKind::device, QStringLiteral("could not make the publisher offer"));
        }
        // Taking the offer as local description is also what starts the gathering of candidates,
        // which trickle out on their own.
        gst_rtc_room::apply(_link->publisher, true, offer);
        const QString sdp = gst_rtc_room::describeSdp(offer);
        gst_webrtc_session_description_free(offer);
        // Each stream's mid, found by its fixed SSRC in the offer.
        for (const auto &branch : _branches)
            if (branch->mid.isEmpty()) branch->mid = gst_rtc_room::midOfSsrc(sdp, branch->ssrc);
        QJsonArray descriptions;
        // The descriptions of all branches are sent each time, for instance "microphone" for one
        // mid and "camera;muted" for another.
        for (const auto &branch : _branches)
            descriptions.append(QJsonObject{
                {"mid", branch->mid},
                {"description",
                 gst_rtc_room::sourceName(branch->source) + (branch->muted ? QStringLiteral(";muted") : QString())}});
        JanusMessage answer;
        QPointer<GstRtcRoom> self(this);
        try {
            answer = co_await _signalling.request(_pubHandle, gst_rtc_room::publishRequest(!_published, descriptions),
                                                  gst_rtc_room::jsep("offer", sdp));
        } catch (...) {
            // Without this reset a failed request would leave later calls waiting for a round that
            // never comes.
            if (self) _pubNegotiating = false;
            throw;
        }
        if (!self) co_return;
        // Set only after a successful answer, so that after a failure the next attempt is again a
        // "publish" and not a "configure".
        _published = true;
        if (answer.jsepType == QLatin1String("answer")) {
            GstWebRTCSessionDescription *remote =
                gst_rtc_room::makeDescription(GST_WEBRTC_SDP_TYPE_ANSWER, answer.jsepSdp);
            if (remote) {
                gst_rtc_room::apply(_link->publisher, false, remote);
                gst_webrtc_session_description_free(remote);
            }
        }
    } while (_pubAgain && !_gone);
    _pubNegotiating = false;
}

// Tells the others about a mute or a parked share by changing texts only: no offer is made and no
// answer awaited. The text has to match the one _negotiatePublisher() writes, as both are read by
// the same code on the far side.
void GstRtcRoom::_sendDescriptions() {
    QJsonArray descriptions;
    for (const auto &branch : _branches)
        descriptions.append(QJsonObject{{"mid", branch->mid},
                                        {"description", gst_rtc_room::sourceName(branch->source) +
                                                            (branch->muted ? QStringLiteral(";muted") : QString())}});
    _signalling.send(_pubHandle, {{"request", "configure"}, {"descriptions", descriptions}});
}

// Swaps the capture element and leaves the rest of the branch running, so SSRC and mid stay and
// nothing is negotiated. The new element is made first, so if that fails the old one goes on. If
// the new device does not start, the branch already holds the new element, and a later call can
// replace it again.
void GstRtcRoom::_replaceCapture(Branch &branch, const QString &device) {
    GstElement *fresh = gst_rtc_room::captureElement(_client, branch.source, device, _identity);
    if (!fresh) throw RtcError(RtcErrorKind::device, QStringLiteral("NotFoundError: Requested device not found"));
    // An element must be in the NULL state before it is let go. This also frees the old device
    // before the new one opens, which matters when both are the same. Removing it from the bin
    // unlinks it from the branch.
    gst_element_set_state(branch.head, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(_link->pipeline), branch.head);
    branch.head = fresh;
    branch.device = device;
    gst_bin_add(GST_BIN(_link->pipeline), fresh);
    gst_element_link(fresh, branch.entry);
    if (gst_element_sync_state_with_parent(fresh) == FALSE)
        throw RtcError(RtcErrorKind::device, QStringLiteral("NotReadableError: the device did not start"));
}

// Applies the processing switches to the running webrtcdsp and then reopens the capture, even if
// the device id is the same. The mute state is not touched. Without a microphone branch the error
// goes to the awaiter.
QCoro::Task<> GstRtcRoom::restartMicrophone(RtcAudioCaptureOptions options) {
    for (const auto &branch : _branches) {
        if (branch->source != RtcTrackSource::microphone) continue;
        g_object_set(branch->dsp, "noise-suppression", gboolean(options.noiseSuppression), "echo-cancel",
                     gboolean(options.echoCancellation), "gain-control", gboolean(options.autoGainControl),
                     "high-pass-filter", gboolean(options.highPassFilter), nullptr);
        _replaceCapture(*branch, options.deviceId);
        co_return;
    }
    throw RtcError(RtcErrorKind::device, QStringLiteral("no microphone track"));
}

// Only the device is taken from the options; size, rate and bit rate stay as they were when the
// branch was built.
QCoro::Task<> GstRtcRoom::restartCamera(RtcCameraCaptureOptions options) {
    for (const auto &branch : _branches) {
        if (branch->source != RtcTrackSource::camera) continue;
        _replaceCapture(*branch, options.deviceId);
        co_return;
    }
    throw RtcError(RtcErrorKind::device, QStringLiteral("no camera track"));
}

QCoro::Task<> GstRtcRoom::switchCameraPosition() {
    throw RtcError(RtcErrorKind::device, QStringLiteral("camera position switching is not supported on the desktop"));
    // Never reached, but it makes the function a coroutine, so the error above is thrown at the
    // awaiter and not out of the call itself.
    co_return;
}

// ---- remote media --------------------------------------------------------------------------------------

QCoro::Task<> GstRtcRoom::setSubscribed(std::shared_ptr<RtcPublication> publication, bool on) {
    if (!publication || _subHandle == 0) co_return;
    // Recorded before the stream is looked up, because _chainReady() reads it: a stream refused
    // before its chain arrives gets no track later.
    publication->subscriptionAllowed = on;
    QString subMid;
    for (auto it = _subMids.cbegin(); it != _subMids.cend(); ++it) {
        // _subMids leads from the subscriber mid to the publication, so the way back is a search.
        // No match means the SFU has not offered the stream to this side yet, and there is nothing
        // to switch.
        if (_remotePublication(it.key()) == publication) subMid = it.key();
    }
    if (subMid.isEmpty()) co_return;
    // The SFU stops relaying the stream; the connection stays as it is.
    _signalling.send(_subHandle,
                     {{"request", "configure"}, {"streams", QJsonArray{QJsonObject{{"mid", subMid}, {"send", on}}}}});
    RtcParticipantPtr owner;
    _remotePublication(subMid, &owner);
    publication->subscribed = on;
    if (!on) {
        // Only the track goes; the decoding chain stays in the pipeline without input, which is
        // why switching on again can simply attach to it.
        publication->track.reset();
        if (owner) Q_EMIT trackUnsubscribed(owner->identity);
    } else {
        _chainReady(subMid);
        // The picture starts again with a key frame, asked for rather than waited for.
        std::shared_ptr<Link::Chain> chain;
        {
            const std::lock_guard guard(_link->lock);
            chain = _link->chains.value(subMid);
        }
        if (chain && chain->depay) {
            GstPad *pad = gst_element_get_static_pad(chain->depay, "src");
            // An upstream event enters an element through its source pad. From the depayloader it
            // travels back to webrtcbin, which turns it into a key frame request to the sender.
            // Audio chains have no `depay` and need none.
            gst_pad_send_event(
                pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, gst_structure_new("GstForceKeyUnit", "all-headers",
                                                                                       G_TYPE_BOOLEAN, TRUE, nullptr)));
            gst_object_unref(pad);
        }
    }
}

QCoro::Task<> GstRtcRoom::setVideoLayer(std::shared_ptr<RtcPublication> publication, RtcVideoLayer layer) {
    // Every publisher sends one layer here: the request is kept and has no effect.
    _client->log(QStringLiteral("DEBUG"), QStringLiteral("room"),
                 QStringLiteral("video layer %1 asked for %2: one layer is sent")
                     .arg(int(layer))
                     .arg(publication ? publication->sid : QString()));
    co_return;
}

// Goes in two steps: the subscriber mid gives the publisher and the publisher's own mid, and these
// give the publication. `owner` is filled as soon as the participant is found, even if the stream
// has no publication just now, so callers have to check both.
std::shared_ptr<RtcPublication> GstRtcRoom::_remotePublication(const QString &subMid, RtcParticipantPtr *owner) const {
    const auto found = _subMids.constFind(subMid);
    if (found == _subMids.cend()) return nullptr;
    for (const auto &remote : _remotes) {
        if (remote->participant->identity != found->first) continue;
        if (owner) *owner = remote->participant;
        return remote->publications.value(found->second);
    }
    return nullptr;
}

void GstRtcRoom::_onEvent(const JanusMessage &message) {
    // Answers may still come in after the room has ended; they must not bring participants back or
    // send signals.
    if (_gone) return;
    switch (message.type) {
    case JanusMessage::Type::publishers: _upsertPublishers(message.publishers, true); break;
    case JanusMessage::Type::attendeeJoined: _upsertPublishers(message.attendees, true); break;
    case JanusMessage::Type::unpublished: {
        for (const auto &remote : _remotes) {
            if (remote->participant->identity != message.participantId) continue;
            // The streams are forgotten together with the publications, so that a participant who
            // publishes again is subscribed anew.
            remote->streams.clear();
            remote->publications.clear();
            remote->participant->publications.clear();
            Q_EMIT trackUnpublished(message.participantId);
        }
        break;
    }
    case JanusMessage::Type::leaving:
        // The server names the own participant when this side is put out of the room; that ends
        // the room rather than removing a remote.
        if (message.selfRemoved || message.participantId == _identity) {
            _lost(RtcDisconnectReason::participantRemoved);
        } else {
            _removeRemote(message.participantId);
        }
        break;
    case JanusMessage::Type::subscriberStreams:
        if (message.sender == _subHandle) {
            _subscriberStreams(message.streams);
            // Not awaited: the coroutine runs up to its first wait and goes on by itself. If an
            // earlier offer is still being answered, it only leaves this one waiting.
            if (message.jsepType == QLatin1String("offer")) _answerSubscriber(message.jsepSdp);
        }
        break;
    case JanusMessage::Type::destroyed: _lost(RtcDisconnectReason::roomDeleted); break;
    case JanusMessage::Type::timeout: _lost(RtcDisconnectReason::connectionLost); break;
    case JanusMessage::Type::hangup:
        // Logged only. The room ends through a lost or timed-out signalling session, a failed ICE
        // connection, a removal or the end of the room itself.
        _client->log(QStringLiteral("INFO"), QStringLiteral("signalling"), QStringLiteral("hangup: ") + message.reason);
        break;
    default: break;
    }
}

// Merges a report from the SFU into what is known. A report may name just some participants, so
// nobody is dropped for being absent from it; leaving has its own event. Track signals are sent in
// either case, while `announce` governs participantConnected alone.
void GstRtcRoom::_upsertPublishers(const QList<JanusPublisher> &publishers, bool announce) {
    QList<std::pair<QString, QString>> subscribe;
    for (const JanusPublisher &publisher : publishers) {
        if (publisher.id == _identity) continue;
        std::shared_ptr<Remote> remote;
        for (const auto &item : _remotes)
            if (item->participant->identity == publisher.id) remote = item;
        if (!remote) {
            remote = std::make_shared<Remote>();
            remote->participant = std::make_shared<RtcParticipant>();
            remote->participant->identity = publisher.id;
            remote->participant->name = publisher.display;
            remote->participant->joinOrder = _joinCounter++;
            _remotes.append(remote);
            if (announce) Q_EMIT participantConnected(publisher.id);
        }
        if (!publisher.display.isEmpty()) remote->participant->name = publisher.display;
        for (const JanusStream &stream : publisher.streams) {
            if (stream.type != QLatin1String("audio") && stream.type != QLatin1String("video")) continue;
            const RtcTrackSource source = gst_rtc_room::sourceOf(stream.description, stream.type);
            // A parked screen share is not a publication.
            const bool gone = stream.disabled || (source == RtcTrackSource::screen && stream.muted);
            std::shared_ptr<RtcPublication> publication = remote->publications.value(stream.mid);
            if (gone) {
                // The publication goes but the stream's entry is kept, so the same mid is
                // recognised when it comes back.
                if (publication) {
                    remote->publications.remove(stream.mid);
                    remote->participant->publications.removeAll(publication);
                    Q_EMIT trackUnpublished(publisher.id);
                }
                remote->streams.insert(stream.mid, stream);
                continue;
            }
            if (!publication) {
                publication = std::make_shared<RtcPublication>();
                // A mid is unique only within one publisher, so the publisher's id goes in front:
                // publisher "42" with mid "1" gives "42/1".
                publication->sid = publisher.id + QLatin1Char('/') + stream.mid;
                publication->kind = stream.type == QLatin1String("video") ? RtcTrackKind::video : RtcTrackKind::audio;
                publication->source = source;
                publication->muted = stream.muted;
                remote->publications.insert(stream.mid, publication);
                remote->participant->publications.append(publication);
                // A share that was received, parked and brought back still has its subscriber mid,
                // so it is not asked for a second time.
                if (!remote->streams.contains(stream.mid)) subscribe.append({publisher.id, stream.mid});
                remote->streams.insert(stream.mid, stream);
                Q_EMIT trackPublished(publisher.id);
                // A parked stream that comes back may already be received.
                for (auto it = _subMids.cbegin(); it != _subMids.cend(); ++it)
                    if (it->first == publisher.id && it->second == stream.mid) _chainReady(it.key());
                continue;
            }
            remote->streams.insert(stream.mid, stream);
            // Reports repeat what is already known, so a signal is sent only when the flag has
            // really changed.
            if (publication->muted != stream.muted) {
                publication->muted = stream.muted;
                if (stream.muted) Q_EMIT trackMuted(publisher.id);
                else Q_EMIT trackUnmuted(publisher.id);
            }
        }
    }
    // Collected over the whole report, so that one request, and one offer from the SFU, covers the
    // new streams together. Nobody awaits the task, and it logs its own RtcErrors.
    if (!subscribe.isEmpty()) _subscribe(subscribe);
}

// Removes first and signals afterwards, so that a listener already sees the list without the
// participant. Entries of _subMids that still name it do no harm: _remotePublication() finds no
// such participant and returns null.
void GstRtcRoom::_removeRemote(const QString &id) {
    for (qsizetype i = 0; i < _remotes.size(); ++i) {
        if (_remotes.at(i)->participant->identity != id) continue;
        _remotes.removeAt(i);
        Q_EMIT participantDisconnected(id);
        return;
    }
}

// Subscribes to single streams of publishers. _subHandle has three states: 0 for no subscriber
// yet, -1 while one is being attached, and the positive handle afterwards. The first call attaches
// and joins; later ones wait until the handle is there and send an "update".
QCoro::Task<> GstRtcRoom::_subscribe(QList<std::pair<QString, QString>> feeds) {
    QJsonArray streams;
    for (const auto &[feed, mid] : feeds) streams.append(gst_rtc_room::feedStream(feed, mid));
    QPointer<GstRtcRoom> self(this);
    try {
        if (_subHandle == 0) {
            _subHandle = -1;  // being attached: later feeds go through "update"
            qint64 handle = 0;
            try {
                handle = co_await _signalling.attach();
            } catch (...) {
                // Back to 0, so that the next call tries to attach again and those waiting for the
                // handle stop waiting.
                if (self) _subHandle = 0;
                throw;
            }
            if (!self) co_return;
            _subHandle = handle;
            const JanusMessage attached =
                co_await _signalling.request(handle, gst_rtc_room::subscriberJoin(_roomName, streams));
            if (!self) co_return;
            // The mids are entered before the offer is answered, since the answer makes the pads
            // appear, and a chain without an entry here would find no publication.
            _subscriberStreams(attached.streams);
            if (attached.jsepType == QLatin1String("offer")) co_await _answerSubscriber(attached.jsepSdp);
        } else {
            while (self && !_gone && _subHandle == -1) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            if (!self || _gone || _subHandle <= 0) co_return;
            const JanusMessage updated =
                co_await _signalling.request(_subHandle, gst_rtc_room::subscriberUpdate(streams));
            if (!self) co_return;
            _subscriberStreams(updated.streams);
            if (updated.jsepType == QLatin1String("offer")) co_await _answerSubscriber(updated.jsepSdp);
        }
    } catch (const RtcError &error) {
        if (self)
            _client->log(QStringLiteral("WARNING"), QStringLiteral("signalling"), QStringLiteral("subscribe failed"),
                         QString::fromUtf8(error.what()));
    }
}

void GstRtcRoom::_subscriberStreams(const QList<JanusStream> &streams) {
    for (const JanusStream &stream : streams) {
        // A section without a feed sends nothing at present. Otherwise the entry is overwritten,
        // so a mid the SFU gives to another publisher points to the new one: mid "3" might map to
        // publisher "42" and its mid "1".
        if (stream.feedId.isEmpty()) continue;
        _subMids.insert(stream.mid, {stream.feedId, stream.feedMid});
    }
}

QCoro::Task<> GstRtcRoom::_answerSubscriber(QString offer) {
    // A webrtcbin can work through one offer at a time. An offer that comes meanwhile is kept for
    // the running call, and a still later one replaces it, as the newest describes the whole
    // connection.
    if (_subBusy) {
        _subOfferWaiting = offer;
        co_return;
    }
    _subBusy = true;
    QPointer<GstRtcRoom> self(this);
    while (!offer.isEmpty() && !_gone) {
        GstWebRTCSessionDescription *remote = gst_rtc_room::makeDescription(GST_WEBRTC_SDP_TYPE_OFFER, offer);
        offer.clear();
        if (!remote) break;
        // The remote offer has to be in place before an answer can be created from it; apply()
        // waits for that.
        gst_rtc_room::apply(_link->subscriber, false, remote);
        gst_webrtc_session_description_free(remote);
        GstWebRTCSessionDescription *answer = gst_rtc_room::create(_link->subscriber, false);
        if (!answer) break;
        gst_rtc_room::apply(_link->subscriber, true, answer);
        const QString sdp = gst_rtc_room::describeSdp(answer);
        gst_webrtc_session_description_free(answer);
        try {
            co_await _signalling.request(_subHandle, gst_rtc_room::plainRequest("start"),
                                         gst_rtc_room::jsep("answer", sdp));
        } catch (const RtcError &error) {
            if (self)
                _client->log(QStringLiteral("WARNING"), QStringLiteral("signalling"), QStringLiteral("start failed"),
                             QString::fromUtf8(error.what()));
        }
        if (!self) co_return;
        // Picks up an offer left by another call during the wait and empties the slot. With
        // nothing left the loop ends and _subBusy is released below.
        offer = std::exchange(_subOfferWaiting, QString());
    }
    _subBusy = false;
}

// Gives a publication its track once both halves are there: the chain from the pipeline and the
// publication from the signalling. Each side calls this when it arrives, and so does
// setSubscribed(), so an early call simply returns, and a publication that already has its track
// is left alone.
void GstRtcRoom::_chainReady(const QString &mid) {
    std::shared_ptr<Link::Chain> chain;
    {
        const std::lock_guard guard(_link->lock);
        chain = _link->chains.value(mid);
    }
    RtcParticipantPtr owner;
    const std::shared_ptr<RtcPublication> publication = _remotePublication(mid, &owner);
    if (!chain || !publication || !owner || !publication->subscriptionAllowed) return;
    if (publication->track) return;
    if (chain->video) {
        std::shared_ptr<RtcVideoTrack> track;
        {
            const std::lock_guard guard(_link->lock);
            // The track stays with the chain, so after an unsubscribe and a new subscribe the
            // publication gets the same track object back, and the frame sink need not be told.
            if (!chain->track) chain->track = std::make_shared<RtcVideoTrack>(publication->source, false);
            track = chain->track;
        }
        publication->track = track;
    } else {
        // The playout level follows the track's switches.
        class PlayoutTrack : public RtcTrack {
        public:
            PlayoutTrack(RtcTrackSource source, GstElement *volume)
                : RtcTrack(RtcTrackKind::audio, source, false),
                  _element(GST_ELEMENT(gst_object_ref(volume))) {}
            ~PlayoutTrack() override { gst_object_unref(_element); }
            void setEnabled(bool on) override {
                RtcTrack::setEnabled(on);
                // "mute" is separate from "volume", so the chosen level is still there when the
                // track is enabled again.
                g_object_set(_element, "mute", gboolean(!on), nullptr);
            }
            void setVolume(double level) override {
                RtcTrack::setVolume(level);
                g_object_set(_element, "volume", volume(), nullptr);
            }

        private:
            GstElement *_element;
        };
        publication->track = std::make_shared<PlayoutTrack>(publication->source, chain->volume);
    }
    publication->subscribed = true;
    Q_EMIT trackSubscribed(owner->identity);
}

void GstRtcRoom::candidateArrived(bool publisher, const QString &candidate, int mLine) {
    const qint64 handle = publisher ? _pubHandle : _subHandle;
    // Covers both a handle that does not exist yet (0) and one still being attached (-1).
    if (_gone || handle <= 0) return;
    _signalling.trickle(handle, candidate, mLine);
}

// A failure of either connection ends the whole room, as the two are not restarted one by one.
void GstRtcRoom::iceFailed() { _lost(RtcDisconnectReason::connectionLost); }

void GstRtcRoom::latencyChanged() {
    if (_link->pipeline) gst_bin_recalculate_latency(GST_BIN(_link->pipeline));
}

void GstRtcRoom::chainArrived(const QString &mid) {
    if (!_gone) _chainReady(mid);
}

// Turns levels into a speaking flag that rises at once and falls late. At -40 dB the flag is set
// right away; if -60 dB follows at 1000 ms, that moment is noted, the report at 1400 ms changes
// nothing, and the one at 1500 ms clears the flag. A loud report in between wipes the note, so
// short pauses do not flicker.
void GstRtcRoom::levelArrived(const QString &name, double db) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto update = [&](RtcParticipant &participant, bool muted) {
        // Muted sound counts as quiet, so after a mute the flag still runs out over the hold time
        // instead of dropping at once.
        const bool loud = !muted && db > gst_rtc_room::kSpeakingDb;
        QHash<const RtcParticipant *, qint64> &quietSince = _quietSince;
        bool speaking = participant.speaking;
        if (loud) {
            quietSince.remove(&participant);
            speaking = true;
        } else if (speaking) {
            // 0 stands for "not quiet yet", which a clock reading in milliseconds since 1970 does
            // not meet.
            const qint64 since = quietSince.value(&participant, 0);
            if (since == 0) quietSince.insert(&participant, now);
            else if (now - since >= gst_rtc_room::kSpeakingHoldMs) {
                speaking = false;
                quietSince.remove(&participant);
            }
        }
        if (speaking == participant.speaking) return;
        participant.speaking = speaking;
        Q_EMIT activeSpeakersChanged();
    };
    if (name == QLatin1String("level_local")) {
        if (!_local) return;
        // Without a microphone branch the own participant counts as muted.
        bool muted = true;
        for (const auto &branch : _branches)
            if (branch->source == RtcTrackSource::microphone) muted = branch->muted;
        update(*_local, muted);
        return;
    }
    RtcParticipantPtr owner;
    // Drops the "level_" in front: "level_3" gives subscriber mid "3".
    const std::shared_ptr<RtcPublication> publication = _remotePublication(name.mid(6), &owner);
    if (owner && publication) update(*owner, publication->muted || !publication->subscribed);
}

// Rates the connection from its ICE state and, when that is good, from the loss the receivers
// report. The signal is sent only when the rating changes.
void GstRtcRoom::_pollQuality() {
    if (!_joined || _gone) return;
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    // Before anything has been published the sending connection is idle and says nothing about the
    // network, so the receiving one is asked.
    g_object_get(_published ? _link->publisher : _link->subscriber, "ice-connection-state", &state, nullptr);
    RtcQuality quality = RtcQuality::unknown;
    switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: quality = RtcQuality::excellent; break;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: quality = RtcQuality::good; break;
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: quality = RtcQuality::poor; break;
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: quality = RtcQuality::lost; break;
    default: break;
    }
    if (quality == RtcQuality::excellent) {
        // The receivers' loss reports of the own streams lower it.
        GstPromise *promise = gst_promise_new();
        g_signal_emit_by_name(_link->publisher, "get-stats", nullptr, promise);
        const GstStructure *reply = gst_rtc_room::waitPromise(promise);
        double worst = 0;
        if (reply) {
            gst_structure_foreach(
                reply,
                [](GQuark, const GValue *value, gpointer data) -> gboolean {
                    // TRUE means go on to the next field: entries that are no statistics, or of
                    // another type, are passed over without ending the walk.
                    if (!GST_VALUE_HOLDS_STRUCTURE(value)) return TRUE;
                    const GstStructure *stats = gst_value_get_structure(value);
                    GstWebRTCStatsType type{};
                    if (!gst_structure_get(stats, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr)) return TRUE;
                    double lost = 0;
                    // "remote-inbound" is what the far side reports about streams sent from here.
                    // The worst stream counts, not the average.
                    if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP &&
                        gst_structure_get_double(stats, "fraction-lost", &lost))
                        *static_cast<double *>(data) = std::max(*static_cast<double *>(data), lost);
                    return TRUE;
                },
                &worst);
        }
        gst_promise_unref(promise);
        // The loss is a fraction: 0.06 gives poor, 0.03 gives good, and up to and including 0.02
        // the rating stays excellent.
        if (worst > 0.05) quality = RtcQuality::poor;
        else if (worst > 0.02) quality = RtcQuality::good;
    }
    if (quality == _quality) return;
    _quality = quality;
    if (_local) _local->quality = quality;
    Q_EMIT qualityChanged();
}

}  // namespace platform
