/*
 * Serves the media client through GStreamer and Qt: it checks that the needed plugins exist, lists
 * and remembers devices, makes rooms and runs camera previews. Selections are only stored here and
 * are read when something is started. A preview is a small pipeline whose frames arrive on a
 * GStreamer thread and are pushed into a track; it runs until that track is given to
 * disposeLocalTrack. GStreamer's WebRTC messages pass through a process-wide target pointer to the
 * initialized client, which queues them to the application's thread for the sink. In synthetic
 * mode, test sources and made-up devices replace the real ones.
 */
#include "platform/rtc/gst/gst_rtc_client.h"

#include "platform/camera/camera.h"
#include "platform/rtc/gst/gst_rtc_room.h"

#include <QCameraDevice>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPointer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <thread>

namespace platform {

namespace gst_rtc_client {

// In hertz; used when neither the identity nor the environment sets a tone.
constexpr double kDefaultTone = 440;
constexpr auto kSyntheticMic = "synthetic-microphone";
constexpr auto kSyntheticOutput = "synthetic-output";

// The WebRTC elements whose own debug output goes to the media log.
bool isWebrtcCategory(const char *name) {
    return g_str_has_prefix(name, "webrtc") || g_str_has_prefix(name, "nice") || g_str_has_prefix(name, "dtls") ||
           g_str_has_prefix(name, "srtp");
}

// The client that receives GStreamer's messages: set by initialize, cleared by that client's
// destructor. The callback itself stays registered and drops everything while this is null.
GstRtcClient *logTarget = nullptr;

void onGstLog(GstDebugCategory *category, GstDebugLevel level, const gchar *, const gchar *, gint, GObject *,
              GstDebugMessage *message, gpointer) {
    // Higher levels are more verbose, so this keeps errors, warnings and the like up to INFO and
    // drops DEBUG and beyond.
    if (!logTarget || level > GST_LEVEL_INFO || !isWebrtcCategory(gst_debug_category_get_name(category))) return;
    // GStreamer pads its level names with spaces to a fixed width, hence the trim.
    logTarget->log(QString::fromLatin1(gst_debug_level_get_name(level)).trimmed(),
                   QString::fromUtf8(gst_debug_category_get_name(category)),
                   QString::fromUtf8(gst_debug_message_get(message)));
}

}  // namespace gst_rtc_client

// Owns a running pipeline but has no destructor, so disposeLocalTrack must stop and release it.
// The shared track keeps alive the object whose raw pointer the frame callback uses.
struct GstRtcClient::Preview {
    GstElement *pipeline = nullptr;
    std::shared_ptr<RtcVideoTrack> track;
};

GstRtcClient::GstRtcClient()
    : _synthetic(syntheticMediaEnabled()) {
    const double tone = qEnvironmentVariable("HADREL_SYNTHETIC_TONE_HZ").toDouble();
    // The empty identity holds the tone for everyone without their own. An unset or unreadable
    // variable converts to 0 and is not stored.
    if (tone > 0) _tones.insert(QString(), tone);
    QObject::connect(&_screens, &RtcScreenSources::thumbnailChanged, this, &RtcClient::thumbnailChanged);
}

// Thumbnails are watched only while somebody listens to the signal: the first connection turns it
// on, and the last disconnection turns it off again.
void GstRtcClient::connectNotify(const QMetaMethod &signal) {
    if (signal == QMetaMethod::fromSignal(&RtcClient::thumbnailChanged)) _screens.setWatching(true);
}

void GstRtcClient::disconnectNotify(const QMetaMethod &signal) {
    if (signal == QMetaMethod::fromSignal(&RtcClient::thumbnailChanged) && !isSignalConnected(signal))
        _screens.setWatching(false);
}

GstRtcClient::~GstRtcClient() {
    if (gst_rtc_client::logTarget == this) gst_rtc_client::logTarget = nullptr;
}

GstRtcClient *GstRtcClient::current() {
    if (auto *client = dynamic_cast<GstRtcClient *>(&RtcClient::instance())) return client;
    // Made once, on first need, and kept for the life of the process. It is not initialized here.
    static auto *fallback = new GstRtcClient();
    return fallback;
}

QStringList GstRtcClient::requiredElements() {
    return {QStringLiteral("webrtcbin"),   QStringLiteral("nicesrc"),      QStringLiteral("nicesink"),
            QStringLiteral("dtlssrtpenc"), QStringLiteral("dtlssrtpdec"),  QStringLiteral("opusenc"),
            QStringLiteral("opusdec"),     QStringLiteral("vp8enc"),       QStringLiteral("vp8dec"),
            QStringLiteral("rtpopuspay"),  QStringLiteral("rtpopusdepay"), QStringLiteral("rtpvp8pay"),
            QStringLiteral("rtpvp8depay"), QStringLiteral("webrtcdsp"),    QStringLiteral("audiomixer")};
}

void GstRtcClient::setElementLookup(ElementLookup lookup) { _lookup = std::move(lookup); }

// The element check runs on each call, the set-up after it once per client. Missing elements throw
// before `_initialized` is set, so a later call can still complete the set-up. All missing names
// are gathered into one error.
void GstRtcClient::initialize() {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    QStringList missing;
    for (const QString &name : requiredElements()) {
        // A lookup set by setElementLookup replaces the registry search. The factory found is a
        // new reference and is released at once, as only its presence matters.
        const bool present = _lookup ? _lookup(name) : [&name] {
            GstElementFactory *factory = gst_element_factory_find(name.toUtf8().constData());
            if (factory) gst_object_unref(factory);
            return factory != nullptr;
        }();
        if (!present) missing.append(name);
    }
    if (!missing.isEmpty()) throw RtcError(RtcErrorKind::pluginMissing, missing.join(QStringLiteral(", ")));
    if (_initialized) return;
    _initialized = true;
    gst_rtc_client::logTarget = this;
    gst_debug_add_log_function(gst_rtc_client::onGstLog, nullptr, nullptr);
    // The INFO lines below go to the media log only; GST_DEBUG keeps GStreamer's own printing.
    if (qEnvironmentVariableIsEmpty("GST_DEBUG")) gst_debug_remove_log_function(gst_debug_log_default);
    // Without a raised threshold GStreamer would not pass INFO messages to the log function at
    // all. Setting it by name also covers categories that are registered later, when their plugin
    // loads.
    for (const char *category :
         {"webrtcbin", "webrtcice", "webrtcnice", "nice", "dtlsagent", "dtlsconnection", "srtpenc", "srtpdec"}) {
        const QByteArray pattern = QByteArray(category);
        gst_debug_set_threshold_for_name(pattern.constData(), GST_LEVEL_INFO);
    }
    log(QStringLiteral("DEBUG"), QStringLiteral("client"),
        QStringLiteral("options kept without effect here: audio RED, speakerphone, adaptive stream, dynacast, "
                       "pre-connect buffering"));
    // The first webrtcbin of a process makes its DTLS key (up to a second): done now, aside.
    std::thread([] {
        GstElement *decoder = gst_element_factory_make("dtlssrtpdec", nullptr);
        if (!decoder) return;
        gchar *pem = nullptr;
        g_object_get(decoder, "pem", &pem, nullptr);
        g_free(pem);
        // A new element has a floating reference; sinking it first turns it into one that this
        // thread owns, and the unref then frees the element.
        gst_object_unref(gst_object_ref_sink(decoder));
    }).detach();
}

void GstRtcClient::setLogSink(std::function<void(const RtcLogRecord &)> sink) { _sink = std::move(sink); }

void GstRtcClient::log(const QString &level, const QString &logger, const QString &message, const QString &error) {
    // Messages may come from GStreamer's threads, so the record is copied into a queued call and
    // the sink runs on the application's thread. The client and the sink are checked at delivery:
    // a record is dropped if either is gone by then.
    QPointer<GstRtcClient> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, record = RtcLogRecord{level, logger, message, error}] {
            if (self && self->_sink) self->_sink(record);
        },
        Qt::QueuedConnection);
}

void GstRtcClient::setSyntheticTone(const QString &identity, double hz) { _tones.insert(identity, hz); }

// The identity's own tone wins, then the one stored under the empty identity, then the default.
// With 300 stored for the empty identity and 600 for "anna", "anna" gets 600 and others 300; with
// nothing stored, all get 440.
double GstRtcClient::syntheticTone(const QString &identity) const {
    if (_tones.contains(identity)) return _tones.value(identity);
    return _tones.value(QString(), gst_rtc_client::kDefaultTone);
}

void GstRtcClient::setSyntheticPicture(QSize size, int fps) {
    _syntheticSize = size;
    _syntheticFps = fps;
}

QCoro::Task<QList<RtcDevice>> GstRtcClient::devices() {
    QList<RtcDevice> list;
    // Returns before Qt is asked, so real devices never mix with synthetic ones. The camera ids
    // start with "synthetic", the prefix by which createLocalCameraTrack picks the test source.
    if (_synthetic) {
        list.append(
            {QStringLiteral("synthetic-front"), QStringLiteral("Synthetic front camera"), RtcDeviceKind::videoInput});
        list.append(
            {QStringLiteral("synthetic-back"), QStringLiteral("Synthetic back camera"), RtcDeviceKind::videoInput});
        list.append({QString::fromLatin1(gst_rtc_client::kSyntheticMic), QStringLiteral("Synthetic microphone"),
                     RtcDeviceKind::audioInput});
        list.append({QString::fromLatin1(gst_rtc_client::kSyntheticOutput), QStringLiteral("Synthetic output"),
                     RtcDeviceKind::audioOutput});
        co_return list;
    }
    for (const QCameraDevice &camera : QMediaDevices::videoInputs())
        list.append({QString::fromUtf8(camera.id()), camera.description(), RtcDeviceKind::videoInput});
    for (const QAudioDevice &input : QMediaDevices::audioInputs())
        list.append({QString::fromUtf8(input.id()), input.description(), RtcDeviceKind::audioInput});
    for (const QAudioDevice &output : QMediaDevices::audioOutputs())
        list.append({QString::fromUtf8(output.id()), output.description(), RtcDeviceKind::audioOutput});
    co_return list;
}

// Empty when nothing was selected for this kind.
QString GstRtcClient::selectedDevice(RtcDeviceKind kind) const { return _selected.value(int(kind)); }

void GstRtcClient::selectDevice(RtcDeviceKind kind, const QString &id) { _selected.insert(int(kind), id); }

QCoro::Task<> GstRtcClient::switchAudioInput(QString id) {
    // Running rooms take the selection at their next microphone restart.
    selectDevice(RtcDeviceKind::audioInput, id);
    co_return;
}

QCoro::Task<> GstRtcClient::switchAudioOutput(QString id) {
    selectDevice(RtcDeviceKind::audioOutput, id);
    co_return;
}

QCoro::Task<QList<RtcScreenSource>> GstRtcClient::screenSources(RtcScreenSourceType type, QSize thumbnailSize) {
    co_return _screens.list(type, thumbnailSize, _synthetic);
}

std::unique_ptr<RtcRoom> GstRtcClient::createRoom(const RtcRoomOptions &options) {
    // Rooms and previews may be asked for before initialize has run, so GStreamer is started here
    // if needed.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    return std::make_unique<GstRtcRoom>(this, options);
}

namespace gst_rtc_client {

// Runs on the pipeline's streaming thread for each new frame. The pulled sample belongs to this
// function and is released at the end; its caps and buffer are borrowed from it and must not be
// released separately.
GstFlowReturn onPreviewSample(GstAppSink *sink, gpointer data) {
    auto *track = static_cast<RtcVideoTrack *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    const GstStructure *structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0;
    int height = 0;
    gst_structure_get_int(structure, "width", &width);
    gst_structure_get_int(structure, "height", &height);
    GstMapInfo map;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Four bytes a pixel, so 640x480 needs 1,228,800 bytes; a smaller buffer is skipped, not
        // read past its end. The image only wraps the mapped memory, so it is copied before the
        // unmap.
        if (map.size >= gsize(width) * gsize(height) * 4)
            track->pushFrame(QImage(map.data, width, height, width * 4, QImage::Format_RGB32).copy());
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

}  // namespace gst_rtc_client

QCoro::Task<std::shared_ptr<RtcVideoTrack>> GstRtcClient::createLocalCameraTrack(RtcCameraCaptureOptions options) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // The caller's device comes first, then the stored selection; if both are empty, v4l2src opens
    // its own default.
    const QString device = options.deviceId.isEmpty() ? selectedDevice(RtcDeviceKind::videoInput) : options.deviceId;
    const bool synthetic = _synthetic || device.startsWith(QLatin1String("synthetic"));
    const QSize size = synthetic ? _syntheticSize : QSize(options.width, options.height);
    // The fraction is cut off: 29.97 becomes 29, as the caps below take a whole number over 1.
    const int fps = synthetic ? _syntheticFps : int(options.fps);
    // The videorate only drops frames and never repeats them. The appsink holds a single frame,
    // replaces it when a newer one comes and does not wait for the clock, so a slow reader sees
    // the latest picture and no backlog. BGRx matches the byte order of Format_RGB32 on
    // little-endian machines.
    const QString description =
        QStringLiteral(
            "%1 ! videoconvert ! videoscale ! videorate drop-only=true ! video/x-raw,width=%2,height=%3,framerate=%4/1 "
            "! "
            "videoconvert ! video/x-raw,format=BGRx ! appsink name=frames sync=false max-buffers=1 drop=true")
            .arg(synthetic ? QStringLiteral("videotestsrc is-live=true pattern=ball")
                           : QStringLiteral("v4l2src") +
                                 (device.isEmpty() ? QString() : QStringLiteral(" device=\"%1\"").arg(device)))
            .arg(size.width())
            .arg(size.height())
            .arg(fps);
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        const QString text = QString::fromUtf8(error->message);
        g_error_free(error);
        // The parser can report an error and still return a partly built pipeline, so both are
        // released.
        if (pipeline) gst_object_unref(pipeline);
        throw RtcError(RtcErrorKind::device, QStringLiteral("NotFoundError: ") + text);
    }
    auto preview = std::make_shared<Preview>();
    preview->pipeline = pipeline;
    preview->track = std::make_shared<RtcVideoTrack>(RtcTrackSource::camera, true);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "frames");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = gst_rtc_client::onPreviewSample;
    // Set before the pipeline starts, so the first frame is not missed. The callbacks structure is
    // copied by the sink, but the track goes in as a raw pointer that `preview` must keep valid.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, preview->track.get(), nullptr);
    gst_object_unref(sink);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // An element must be back in the NULL state before its last reference goes, even after a
        // failed start.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        throw RtcError(RtcErrorKind::device, QStringLiteral("NotReadableError: the camera did not start"));
    }
    // From here the map keeps the preview alive, so dropping the returned track does not stop the
    // camera. The track's address is the key that disposeLocalTrack looks up.
    _previews.insert(preview->track.get(), preview);
    co_return std::shared_ptr<RtcVideoTrack>(preview->track);  // a copy: the preview keeps its own
}

QCoro::Task<> GstRtcClient::disposeLocalTrack(std::shared_ptr<RtcVideoTrack> track) {
    // Taking the entry out makes a second call for the same track do nothing, as for a track that
    // is not a preview.
    const std::shared_ptr<Preview> preview = _previews.take(track.get());
    if (!preview) co_return;
    // Going to NULL stops the streaming thread, so no callback can still use the track when
    // `preview` lets go of it.
    gst_element_set_state(preview->pipeline, GST_STATE_NULL);
    gst_object_unref(preview->pipeline);
}

}  // namespace platform
