/*
 * Builds the support message form: a centred panel over a filled barrier, with a topic, name, text
 * and a strip of photos and videos. A change of topic, attachments, busy state or theme goes
 * through _rebuild, which replaces the whole content, while the typed text survives in the two
 * controllers. Attaching asks the gallery, then the file picker, and filters the result through
 * supportPick. Sending uploads the files one after another and then submits their paths with the
 * text. The form can be destroyed during any of these waits, so the coroutines check a QPointer
 * before they touch members again.
 */
#include "features/settings/support_form.h"

#include "app/root_navigator.h"
#include "features/settings/settings_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_form.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

inline constexpr auto kAgentIcon = "M4 14v-2a8 8 0 0 1 16 0v2M4 14h3v5H4zM17 14h3v5h-3zM20 19a3 3 0 0 1-3 3h-3";
inline constexpr auto kBugIcon =
    "M8 9a4 4 0 0 1 8 0v5a4 4 0 0 1-8 0zM12 9v9M4 12h4M16 12h4M5 7l3 2M19 7l-3 2M5 18l3-2M19 18l-3-2";
inline constexpr auto kAdminIcon = "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6zM9 12l2 2 4-4";
inline constexpr auto kAddPhotoIcon = "M4 7h3l2-2h6l2 2h3v12H4zM12 10v6M9 13h6";
inline constexpr auto kVideoIcon = "M3 7h12v10H3zM15 10l6-3v10l-6-3";
inline constexpr auto kPictureIcon = "M4 5h16v14H4zM4 16l5-5 4 4 2-2 5 5M15 9h.01";
inline constexpr auto kCrossIcon = "M7 7l10 10M17 7L7 17";

constexpr double kTile = 56;
constexpr double kTileRadius = 12;
constexpr double kRemove = 22;
constexpr double kRemoveOut = 6;
// Three times kTile. It limits the decoded width only; the height follows from the proportions.
constexpr int kThumbWidth = 168;

QColor softColor(const ThemeTokens &t) { return t.isDark() ? supportm::kSoftDark : t.dim; }

TextBlock *text(QWidget *parent, const QString &value, const TextStyle &style, Qt::Alignment align = Qt::AlignLeft) {
    auto *block = new TextBlock(parent);
    block->setText(value);
    block->setStyle(style);
    block->setAlignment(align);
    return block;
}

// The panel: a rounded fill in panelStrong with a borderHi edge.
class Panel : public QWidget {
public:
    Panel(TokenSource &tokens, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens) {
        setObjectName(QStringLiteral("SupportPanel"));
        // A repaint is enough on a theme change, because paintEvent reads the current tokens each
        // time.
        watchTokens(this, tokens, [this](const ThemeTokens &) { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.borderHi, 1));
        p.setBrush(t.panelStrong);
        // The half-pixel inset centres the 1-wide pen inside the widget; on the bare rect, half of
        // the edge would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    }

private:
    TokenSource &_tokens;
};

// One attachment: the photo covering a rounded square, or an icon; a remove circle when allowed.
class SupportAttachmentTile : public QWidget {
public:
    // An empty onRemove gives a tile with no circle that ignores clicks. A photo without bytes, or
    // one that fails to decode, leaves _image null and is painted as an icon.
    SupportAttachmentTile(const MediaFile &file, TokenSource &tokens, std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _video(file.kind == QLatin1String("video")),
          _onRemove(std::move(onRemove)) {
        setObjectName(QStringLiteral("SupportAttachmentTile"));
        // 62 × 62: the 56 square sits at the bottom left, and the extra 6 at the top and right let
        // the remove circle stick out.
        setFixedSize(int(kTile + kRemoveOut), int(kTile + kRemoveOut));
        if (file.kind == QLatin1String("photo") && file.bytes && !file.bytes->isEmpty()) {
            // QBuffer needs a pointer to a mutable array, hence this local; it must outlive the
            // reader, which decodes from it below.
            QByteArray bytes = *file.bytes;
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            // Scaling while reading avoids keeping a full-size image: 4000 × 3000 becomes 168 ×
            // 126. The height is at least 1, since 5000 × 10 would round down to 0. When the
            // reader can't tell the size, the width is -1 and the image is read unscaled.
            if (size.width() > kThumbWidth)
                reader.setScaledSize(QSize(kThumbWidth, std::max(1, size.height() * kThumbWidth / size.width())));
            _image = reader.read();
        }
    }
    bool hasRemove() const { return bool(_onRemove); }
    bool showsImage() const { return !_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF square(0, kRemoveOut, kTile, kTile);
        QPainterPath clip;
        clip.addRoundedRect(square, kTileRadius, kTileRadius);
        p.save();
        p.setClipPath(clip);
        if (!_image.isNull()) {
            // Fills the square and crops the rest: 168 × 126 scales to about 74.7 × 56, is
            // centred, and the clip path cuts roughly 9 from each side.
            const QSizeF fit = QSizeF(_image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(square.center() - QPointF(fit.width() / 2, fit.height() / 2), fit), _image);
        } else {
            p.fillRect(square, t.kitSurface);
            SvgIcon::paint(p, QRectF(square.center() - QPointF(12, 12), QSizeF(24, 24)),
                           {.path = QString::fromLatin1(_video ? kVideoIcon : kPictureIcon), .color = softColor(t)});
        }
        p.restore();
        if (_onRemove) {
            const QRectF circle = _removeRect();
            p.setPen(Qt::NoPen);
            p.setBrush(supportm::kRemoveFill);
            p.drawEllipse(circle);
            SvgIcon::paint(p, QRectF(circle.center() - QPointF(7, 7), QSizeF(14, 14)),
                           {.path = QString::fromLatin1(kCrossIcon), .color = supportm::kRemoveCross});
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The callback may rebuild the form and retire this very tile. That works because _rebuild
        // uses deleteLater, so the tile still exists when the call returns.
        if (_onRemove && _removeRect().contains(event->position())) _onRemove();
    }

private:
    // Serves both painting and hit testing, so the two agree. It spans x 40 to 62 and y 0 to 22,
    // reaching 6 beyond the square at the top and right.
    QRectF _removeRect() const { return {kTile + kRemoveOut - kRemove, 0, kRemove, kRemove}; }

    TokenSource &_tokens;
    bool _video;
    std::function<void()> _onRemove;
    QImage _image;
};

// The add tile: an icon and "Фото или видео" or "Ещё" on kitSurface; inert without an action.
class AddTile : public QWidget {
public:
    AddTile(TokenSource &tokens, bool empty, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _label(empty ? l10n::tr("Фото или видео") : l10n::tr("Ещё")),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("SupportAddTile"));
        const QFontMetricsF metrics(ts(QColor(), {.size = 14, .weight = 600}).font());
        // Left padding 14, icon 20, gap 6, the label and right padding 14; the label therefore
        // starts at 40 in paintEvent. Rounding up keeps a fractional text width from being cut.
        // The font must match the one used for painting.
        setFixedSize(int(std::ceil(14 + 20 + 6 + metrics.horizontalAdvance(_label) + 14)), int(kTile));
        setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    const QString &label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.kitSurface);
        p.drawRoundedRect(rect(), kTileRadius, kTileRadius);
        SvgIcon::paint(p, QRectF(14, (height() - 20) / 2.0, 20, 20),
                       {.path = QString::fromLatin1(kAddPhotoIcon), .color = t.accentText});
        const TextStyle style = ts(t.accentText, {.size = 14, .weight = 600});
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(QRectF(40, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The widget that got the press also gets the release, even when the pointer has left it,
        // so a release outside is ignored here.
        if (_onTap && rect().contains(event->position().toPoint())) _onTap();
    }

private:
    TokenSource &_tokens;
    QString _label;
    std::function<void()> _onTap;
};

// Builds an attachment from a local file, with its kind taken from the detected MIME type. A file
// that is neither image nor video keeps the default kind of MediaFile.
MediaFile mediaFromPath(const QString &path) {
    const QFileInfo info(path);
    MediaFile file;
    file.name = info.fileName();
    file.size = info.size();
    file.path = path;
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    file.mime = mime;
    if (mime.startsWith(QLatin1String("image/"))) {
        file.kind = QStringLiteral("photo");
        file.isImage = true;
        // Small photos are read so that their tile can show them.
        if (file.size > 0 && file.size <= 16 * 1024 * 1024) {
            // An image above 16 MiB, or one that can't be opened, goes on without bytes: its tile
            // shows the icon and _upload uses the path.
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) file.bytes = f.readAll();
        }
    } else if (mime.startsWith(QLatin1String("video/"))) {
        file.kind = QStringLiteral("video");
    }
    return file;
}

}  // namespace

// The labels are kept as source strings and translated in _rebuild, so this list, built once,
// isn't tied to the language of the first call.
const QList<SupportTopic> &supportTopics() {
    static const QList<SupportTopic> topics{
        {QStringLiteral("question"), QStringLiteral("Вопрос"), QString::fromLatin1(kAgentIcon), settingsm::kPlateBlue,
         QStringLiteral("Сообщение")},
        {QStringLiteral("bug"), QStringLiteral("Баг"), QString::fromLatin1(kBugIcon), settingsm::kPlateRed,
         QStringLiteral("Описание бага")},
        {QStringLiteral("admin"), QStringLiteral("Админам"), QString::fromLatin1(kAdminIcon), settingsm::kPlatePurple,
         QStringLiteral("Сообщение")},
    };
    return topics;
}

// An unknown key gives the first topic. The reference stays valid because the list is static and
// constant.
const SupportTopic &supportTopic(const QString &key) {
    for (const SupportTopic &topic : supportTopics())
        if (topic.key == key) return topic;
    return supportTopics().first();
}

// Takes the last extension in lower case if it is 1 to 5 Latin letters or digits: "A.JPG" gives
// "jpg". A missing, empty, longer or otherwise unfit one falls back by kind, so a video named
// "clip" gives "mp4" and other files give "jpg".
QString supportMediaExt(const MediaFile &file) {
    static const QRegularExpression narrow(QStringLiteral("^[a-z0-9]{1,5}$"));
    const qsizetype dot = file.name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString ext = file.name.mid(dot + 1).toLower();
        if (narrow.match(ext).hasMatch()) return ext;
    }
    return file.kind == QLatin1String("video") ? QStringLiteral("mp4") : QStringLiteral("jpg");
}

// Filters by kind and size first, then cuts the list to the free places, so rejected files take up
// no place. The order of choice is kept.
SupportPick supportPick(const QList<MediaFile> &chosen, qsizetype held) {
    SupportPick pick;
    QList<MediaFile> kept;
    for (const MediaFile &file : chosen) {
        const bool media = file.kind == QLatin1String("photo") || file.kind == QLatin1String("video");
        // Falls back to the byte count when no size is set. With neither, the size counts as 0 and
        // passes the limit.
        const qint64 size = file.size > 0 ? file.size : (file.bytes ? file.bytes->size() : 0);
        if (media && size <= kSupportMaxBytes) kept.append(file);
    }
    // Set before the cut, so it reports only files refused for kind or size. With one free place
    // and three fitting files, the first is added and dropped stays false.
    pick.dropped = kept.size() < chosen.size();
    // Clamped at zero, because held may already exceed the maximum and a negative length would
    // make mid return the whole list.
    const qsizetype free = std::max<qsizetype>(0, kSupportMaxAttachments - held);
    pick.added = kept.mid(0, std::min(free, kept.size()));
    return pick;
}

QCoro::Task<QList<MediaFile>> showDeviceGallery(AppState &state) {
    state.standInCalls.append(QStringLiteral("showDeviceGallery"));
    co_return {};
}

QCoro::Task<QList<MediaFile>> pickFiles(AppState &state, QWidget *parent, bool mediaOnly) {
    state.standInCalls.append(QStringLiteral("pickFiles:") + (mediaOnly ? QStringLiteral("media") : QString()));
    // When this function is set, its files are the result and no dialog opens.
    if (standInPickedFiles) co_return standInPickedFiles();
    // A cancelled dialog returns an empty list, so the result is empty too. The filter goes by
    // file name only; the kind is decided later from the MIME type.
    const QStringList paths = QFileDialog::getOpenFileNames(
        parent, QString(), QString(),
        mediaOnly ? QStringLiteral("Media (*.jpg *.jpeg *.png *.gif *.webp *.heic *.mp4 *.mov *.webm *.mkv)")
                  : QString());
    QList<MediaFile> files;
    for (const QString &path : paths) files.append(mediaFromPath(path));
    co_return files;
}

// The topic is taken by value so that the coroutine owns it. Without a context, state or navigator
// nothing opens.
QCoro::Task<> openSupportForm(QWidget *context, QString topic) {
    AppState *state = context ? AppState::of(context) : nullptr;
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    if (!state || !navigator) co_return;
    auto *form = new SupportForm(*state, std::move(topic));
    co_await navigator->push(form, RootNavigator::RouteKind::popup);
}

SupportForm::SupportForm(AppState &state, QString topic, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _topic(std::move(topic)),
      _name(state.auth().user ? state.auth().user->name : QString()),
      _onClose(std::move(onClose)),
      _panel(new Panel(state, this)) {
    setObjectName(QStringLiteral("SupportForm"));
    setAccessibleName(QStringLiteral("support"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the form itself take keyboard focus, which it needs to receive Escape in keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    _rebuild();
    watchTokens(this, state, [this](const ThemeTokens &) { _rebuild(); });
}

// Called from the segmented control, which the rebuild then replaces. An unchanged topic returns
// early and keeps the current widgets and their focus.
void SupportForm::setTopic(const QString &topic) {
    if (topic == _topic) return;
    _topic = topic;
    _rebuild();
}

// Takes the list as it is: the limits of supportPick are not applied here, so the caller must keep
// to them.
void SupportForm::setAttachments(QList<MediaFile> files) {
    _attachments = std::move(files);
    _rebuild();
}

void SupportForm::setBusy(bool busy) {
    if (busy == _busy) return;
    _busy = busy;
    _rebuild();
}

// The index comes from a tile's callback, so it is checked against the current list; while
// sending, removal does nothing.
void SupportForm::removeAttachment(int index) {
    if (_busy || index < 0 || index >= _attachments.size()) return;
    _attachments.removeAt(index);
    _rebuild();
}

void SupportForm::close() {
    RootNavigator *navigator = RootNavigator::of(this);
    // Pops only when this form is the top route, as otherwise the pop would hit whatever lies
    // above it. In other cases the owner's callback decides, and without one nothing happens.
    if (navigator && navigator->routeIndexOf(this) == navigator->depth() - 1) {
        navigator->maybePop();
    } else if (_onClose) {
        _onClose();
    }
}

QCoro::Task<> SupportForm::attach() {
    if (_busy) co_return;
    if (kSupportMaxAttachments - _attachments.size() <= 0) co_return;
    QPointer<SupportForm> self(this);
    // Taken before the first wait, so that later steps can reach the state without going through a
    // form that may be gone.
    AppState &state = _state;
    QList<MediaFile> chosen = co_await showDeviceGallery(state);
    if (!self) co_return;
    // An empty gallery result leads on to the file picker. The check above must come first,
    // because this line passes the form as the dialog's parent.
    if (chosen.isEmpty()) chosen = co_await pickFiles(state, this, true);
    if (!self) co_return;
    // The free places are counted after the choice, since the list may have changed during the
    // wait.
    const SupportPick pick = supportPick(chosen, _attachments.size());
    // Shown even when other files of the same choice are added.
    if (pick.dropped) state.showToast(l10n::tr("Можно прикрепить фото и видео до") + QStringLiteral(" 128 МБ"));
    if (pick.added.isEmpty()) co_return;
    _attachments.append(pick.added);
    _rebuild();
}

// The file is taken by value, so its bytes and path live in the coroutine for the whole upload.
// Bytes win over the path; with neither, the empty result makes send report a failed upload.
QCoro::Task<std::optional<QString>> SupportForm::_upload(MediaFile file) {
    const QString ext = supportMediaExt(file);
    if (file.bytes && !file.bytes->isEmpty()) co_return co_await _state.uploadBytes(*file.bytes, ext);
    if (file.path && !file.path->isEmpty()) co_return co_await _state.uploadFile(*file.path, ext);
    co_return std::nullopt;
}

QCoro::Task<> SupportForm::send() {
    if (_busy) co_return;
    // Trimming serves only this check; the text is submitted with its outer spaces.
    if (_body.value().text.trimmed().isEmpty()) {
        _state.showToast(l10n::tr("Напишите сообщение"));
        co_return;
    }
    QPointer<SupportForm> self(this);
    AppState &state = _state;
    // Set before the first wait, so a second tap can't start another send. The rebuild also gives
    // the button, the add tile and the attachment tiles no action until busy ends.
    setBusy(true);
    QStringList paths;
    // A copy, because the list can be replaced while an upload is awaited, which would break the
    // loop.
    const QList<MediaFile> files = _attachments;
    for (const MediaFile &file : files) {
        const std::optional<QString> path = co_await _upload(file);
        if (!self) co_return;
        // The first failure ends the sending, with the text and attachments kept. The collected
        // paths are local, so the next try uploads from the first file again.
        if (!path) {
            setBusy(false);
            state.showToast(l10n::tr("Не удалось загрузить вложение"));
            co_return;
        }
        paths.append(*path);
    }
    // Text, name and topic are read only now, so edits made during the uploads are included.
    const bool sent = co_await state.auth().submitSupport(_body.value().text, paths, _name.value().text, _topic);
    if (!self) co_return;
    setBusy(false);
    // When submitting fails, the form stays open and active with everything the user entered.
    if (sent) close();
}

// Replaces the whole content with one built from the current topic, attachments, busy state and
// theme. Anything that must survive has to live in the form, not in these widgets.
void SupportForm::_rebuild() {
    if (_content) {
        _content->hide();
        // Deletion is deferred because the call often comes from a handler of a widget inside this
        // content. Hiding it at once keeps the old content from showing until then.
        _content->deleteLater();
    }
    const ThemeTokens &t = *_state.tokens();
    const SupportTopic &topic = supportTopic(_topic);
    auto *content = new QWidget(_panel);
    _content = content;
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(18, 22, 18, 18);
    lines->setSpacing(0);

    auto *plate = new KitPlate(topic.icon, topic.color, 56, content);
    plate->setObjectName(QStringLiteral("SupportPlate"));
    plate->setProperty("topic", topic.key);
    lines->addWidget(plate, 0, Qt::AlignHCenter);
    lines->addSpacing(12);
    lines->addWidget(text(content, l10n::tr("Поддержка"),
                          ts(t.text, {.size = 21, .weight = 700, .letterSpacing = -0.3}), Qt::AlignHCenter));
    lines->addSpacing(4);
    lines->addWidget(
        text(content, l10n::tr("Ответ придёт уведомлением."), ts(softColor(t), {.size = 13.5}), Qt::AlignHCenter));
    lines->addSpacing(18);

    KitSegmented<QString>::Options options;
    for (const SupportTopic &each : supportTopics()) options.append({each.key, l10n::L10n::current().tr(each.label)});
    // Shared by the callbacks below, which do nothing once the form is gone.
    QPointer<SupportForm> self(this);
    auto *segmented = new KitSegmented<QString>(_state, options, topic.key, [self](const QString &key) {
        if (self) self->setTopic(key);
    });
    segmented->setParent(content);
    segmented->setObjectName(QStringLiteral("SupportTopics"));
    lines->addWidget(segmented);
    lines->addSpacing(16);

    // The input only edits the form's controller, so a rebuilt field shows the same text. With
    // different minimum and maximum lines, as for the message, the field can grow.
    auto field = [&](const QString &label, KitTextController &controller, int minLines, int maxLines,
                     const char *name) {
        // The kit field carries its own label, which also stands for the hint.
        auto *input = new KitField(_state, label, controller, maxLines, nullptr, minLines);
        input->setObjectName(QString::fromLatin1(name));
        auto *card = new KitGroupCard(_state, {input}, content);
        lines->addWidget(card);
        lines->addSpacing(12);
    };
    field(l10n::tr("Имя"), _name, 1, 1, "SupportName");
    field(l10n::L10n::current().tr(topic.fieldLabel), _body, 4, 6, "SupportBody");

    auto *strip = new QWidget(content);
    strip->setObjectName(QStringLiteral("SupportStrip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Each callback keeps its tile's index. This holds because each change to the list is followed
    // by a rebuild that makes new tiles.
    for (int i = 0; i < _attachments.size(); ++i) {
        std::function<void()> remove;
        if (!_busy)
            remove = [self, i] {
                if (self) self->removeAttachment(i);
            };
        // Bottom alignment puts the 56 squares level with the add tile, as the attachment tiles
        // are 6 taller for their remove circle.
        row->addWidget(new SupportAttachmentTile(_attachments.at(i), _state, std::move(remove), strip), 0,
                       Qt::AlignBottom);
    }
    // At the maximum the add tile is left out; attach checks the limit again for calls from
    // elsewhere.
    if (_attachments.size() < kSupportMaxAttachments) {
        std::function<void()> add;
        if (!_busy)
            add = [self] {
                if (self) self->attach();
            };
        row->addWidget(new AddTile(_state, _attachments.isEmpty(), std::move(add), strip), 0, Qt::AlignBottom);
    }
    row->addStretch(1);
    lines->addWidget(strip);
    lines->addSpacing(18);

    std::function<void()> onSend;
    if (!_busy)
        onSend = [self] {
            if (self) self->send();
        };
    auto *button = new PillButton(_busy ? l10n::tr("Отправка…") : l10n::tr("Отправить"), t.accent, settingsm::kOnAccent,
                                  std::move(onSend), content);
    button->setObjectName(QStringLiteral("SupportSend"));
    lines->addWidget(button);
    // Each new content needs its own filter: no layout manages it inside the panel, so its layout
    // requests must be caught here.
    content->installEventFilter(this);
    // A child added to a parent that is already visible stays hidden until shown, which is the
    // case on later rebuilds.
    content->show();
    _placePanel();
}

void SupportForm::_placePanel() {
    // A form 800 wide gets a 420 panel at x 190; one 360 wide gets 332 with 14 on each side. Below
    // 28 the width stops at 0.
    const int width = this->width() >= 468 ? 420 : std::max(0, this->width() - 28);
    if (!_content) return;
    // The layout gives -1 when none of its items depends on width; the size hint is used then.
    const int height = _content->layout()->heightForWidth(width) > 0 ? _content->layout()->heightForWidth(width)
                                                                     : _content->sizeHint().height();
    // Centred, but never above the top edge: a panel taller than the form starts at 0 and runs
    // over the bottom.
    _panel->setGeometry((this->width() - width) / 2, std::max(0, (this->height() - height) / 2), width, height);
    _content->setGeometry(0, 0, width, height);
}

void SupportForm::resizeEvent(QResizeEvent *) { _placePanel(); }

bool SupportForm::eventFilter(QObject *watched, QEvent *event) {
    // A field that grows by a line asks for a new layout: the panel grows with it.
    if (watched == _content && event->type() == QEvent::LayoutRequest) _placePanel();
    // The event is passed on, so the content still handles its own layout. An old content awaiting
    // deletion no longer equals _content and can't move the panel.
    return QWidget::eventFilter(watched, event);
}

void SupportForm::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), supportm::kBarrier);
}

void SupportForm::mousePressEvent(QMouseEvent *event) {
    // The position check is needed because presses that the panel and its children don't accept
    // travel up to the form as well.
    if (!_panel->geometry().contains(event->position().toPoint())) close();
}

void SupportForm::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
