/*
 * Shows the files about to be sent in a panel over a scrim, with a caption field, a switch between
 * photo and file, and buttons to add, send or cancel. The data lives in AppState's mediaSend: taps
 * and edits here call state methods, and two observers bring the result back. One watches the
 * files, the as-files flag and the locale and runs _refresh, which rebuilds the shown files and
 * ends in _layout; the other copies the caption into the field. _layout places the children by
 * hand and also runs when the modal is resized or shown and when the caption's height changes.
 */
#include "features/chat/media_preview_modal.h"

#include "features/chat/bubble/attachments_view.h"
#include "features/chat/composer/input_format_menu.h"
#include "features/chat/file_intake.h"
#include "features/chat/files_metrics.h"
#include "features/chat/files_tokens.h"
#include "features/chat/round_icon_button.h"
#include "l10n/l10n.h"
#include "models/media_kind.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kCross = u"M6 6l12 12M18 6L6 18"_s;
const QString kPlus = u"M12 5v14M5 12h14"_s;
const QString kArrowUp = u"M12 19V5M5 12l7-7 7 7"_s;
const QString kPhoto =
    u"M4 5h16a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1zM3 16l5-5 4 4 3-3 6 6"_s;
const QString kFile = u"M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5"_s;

// What makes two files the same for the preview, without comparing their contents: the bytes
// are compared by where they live, so a change of AppState does not walk megabytes.
struct FileIdentity {
    // The slice function in the constructor fills these fields by position, so their order has to
    // match the list there.
    QString name;
    qint64 size = 0;
    QString kind;
    bool isImage = false;
    std::optional<QString> path;
    const char *data = nullptr;
    // A file without bytes in memory has a null pointer and -1 here, which keeps it distinct from
    // an empty buffer of size 0.
    qsizetype byteCount = -1;
    bool operator==(const FileIdentity &) const = default;
};

}  // namespace

// What the files part of the modal depends on. The locale is not read by _refresh; it is here so
// that a language change makes the slices differ and the header text is made again.
struct MediaPreviewModal::Slice {
    QList<FileIdentity> files{};
    bool asFiles = false;
    quint64 locale = 0;
    bool operator==(const Slice &) const = default;
};

// Decides both whether the photo or file switch is shown and whether the files may be shown as
// media at all. An empty list has no media.
bool previewHasMedia(const QList<MediaFile> &files) {
    return std::any_of(files.cbegin(), files.cend(),
                       [](const MediaFile &f) { return f.isImage || isVideoExt(f.ext()) || mosaicTile(f); });
}

// Copies the files with the kind the preview should draw, in the same order, and leaves the
// state's own list untouched.
QList<MediaFile> previewShownFiles(const QList<MediaFile> &files, bool asFiles) {
    // Without any media the flag makes no difference: everything is shown as a file. With a photo,
    // a video and a text document and the flag off, the kinds become photo, video and file; with
    // it on, all three become file.
    const bool allFiles = asFiles || !previewHasMedia(files);
    QList<MediaFile> out;
    out.reserve(files.size());
    for (const MediaFile &f : files) {
        QString kind = u"file"_s;
        if (!allFiles && f.isImage) kind = u"photo"_s;
        else if (!allFiles && isVideoExt(f.ext())) kind = u"video"_s;
        out.append(f.copyWith({.kind = kind}));
    }
    return out;
}

// The number is followed by the word form that AppState::plural picks from the three for that
// count.
QString previewHeaderText(qint64 count) {
    return QString::number(count) + u' ' +
           AppState::plural(count, l10n::tr("файл"), l10n::tr("файла"), l10n::tr("файлов"));
}

// The glass panel: it takes every press inside it, so that only the scrim cancels.
class MediaPreviewModal::Panel : public QWidget {
public:
    Panel(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(u"MediaPreviewPanel"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.borderHi, 1));
        p.setBrush(t.panelStrong);
        // The half-pixel inset puts the centre line of the 1 px border on pixel centres, so the
        // stroke stays inside the widget and is not smeared over two pixel rows.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), files_metrics::kPreviewRadius,
                          files_metrics::kPreviewRadius);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    AppState &_state;
};

// The rounded caption box: the editor and, at its right end, "+".
class MediaPreviewModal::CaptionBox : public QWidget {
public:
    CaptionBox(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(u"PreviewCaptionBox"_s);
    }
    // Both pointers are set by the modal after construction, since the field and the button need
    // this box as their parent. Until then heightFor counts the field as 0 and resizeEvent does
    // nothing.
    SelectableEditableText *field = nullptr;
    RoundIconButton *plus = nullptr;

    // The height the box wants for the caption's current text: the field plus 12 of vertical room,
    // but not below the minimum. _layout reads it before it sizes the panel.
    double heightFor() const {
        const double fieldH = field ? field->sizeHint().height() : 0;
        return std::max(files_metrics::kCaptionMinHeight, fieldH + 12);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.inputBg);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), files_metrics::kCaptionRadius,
                          files_metrics::kCaptionRadius);
    }
    void resizeEvent(QResizeEvent *) override {
        if (!field || !plus) return;
        // The button is held 6 from the right and bottom edges, so it stays in the lower corner
        // when the caption grows to several lines.
        const double plusX = width() - 6 - files_metrics::kCaptionPlus;
        plus->move(int(plusX), int(height() - 6 - files_metrics::kCaptionPlus));
        const int fieldH = field->sizeHint().height();
        // The field starts at 14 and is plusX - 18 wide, so it ends at plusX - 4 and leaves 4
        // before the button. The max keeps the width from going negative in a very narrow box.
        field->setGeometry(QRectF(14, (height() - fieldH) / 2.0, std::max(0.0, plusX - 18), fieldH).toRect());
    }

private:
    AppState &_state;
};

// The photo or file switch: two round segments, the active one filled with the accent.
class MediaPreviewModal::PhotoFilePill : public QWidget {
public:
    PhotoFilePill(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(u"PhotoFilePill"_s);
        setCursor(Qt::PointingHandCursor);
        // Three pads and two segments: one pad at each end and one between the circles, which
        // matches the offsets of photoSegment and fileSegment.
        setFixedSize(int(files_metrics::kPillPad * 2 + files_metrics::kPillSegment * 2 + files_metrics::kPillPad),
                     int(files_metrics::kPillHeight));
        setAccessibleName(l10n::tr("Как фото или как файл"));
    }
    // Only changes what is drawn. A tap does not call this directly: it sets the state's flag, and
    // the new value comes back through _refresh.
    void setAsFiles(bool asFiles) {
        if (asFiles == _asFiles) return;
        _asFiles = asFiles;
        update();
    }
    QRectF photoSegment() const {
        return {files_metrics::kPillPad, (files_metrics::kPillHeight - files_metrics::kPillSegment) / 2,
                files_metrics::kPillSegment, files_metrics::kPillSegment};
    }
    QRectF fileSegment() const {
        return photoSegment().translated(files_metrics::kPillSegment + files_metrics::kPillPad, 0);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.inputBg);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), files_metrics::kPillHeight / 2,
                          files_metrics::kPillHeight / 2);
        // Draws one segment: the accent circle only when active, then an 18 px icon centred in the
        // box, white on the accent and dim otherwise.
        const auto segment = [&](const QRectF &box, const QString &icon, bool active) {
            if (active) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.accent);
                p.drawEllipse(box);
            }
            const double s = 18;
            SvgIcon::paint(p, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s),
                           {.path = icon, .size = s, .color = active ? files_tokens::kWhite : t.dim});
        };
        segment(photoSegment(), kPhoto, !_asFiles);
        segment(fileSegment(), kFile, _asFiles);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (event->button() != Qt::LeftButton) return;
        // Only the point of release counts, so a press on one segment that is dragged to the other
        // chooses the other. The hit areas are the square boxes around the circles, and a release
        // between them changes nothing.
        if (photoSegment().contains(event->position())) _state.setPreviewAsFile(false);
        else if (fileSegment().contains(event->position())) _state.setPreviewAsFile(true);
    }

private:
    AppState &_state;
    bool _asFiles = false;
};

MediaPreviewModal::MediaPreviewModal(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _panel(new Panel(state, this)) {
    setObjectName(u"MediaPreviewModal"_s);
    _header = new QLabel(_panel);
    _header->setObjectName(u"MediaPreviewHeader"_s);
    _header->setTextFormat(Qt::PlainText);
    _close = new RoundIconButton(
        state, {.iconPath = kCross, .diameter = files_metrics::kPreviewCloseSize, .iconSize = 16}, _panel);
    _close->setObjectName(u"MediaPreviewClose"_s);
    _close->setAccessibleName(l10n::tr("Закрыть"));
    _close->setOnTap([this] { _state.cancelPreview(); });

    _scroll = new QScrollArea(_panel);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    _files = new AttachmentsViewWidget(AttachmentsView{});
    _files->setObjectName(u"MediaPreviewFiles"_s);
    _scroll->setWidget(_files);
    _files->setAutoFillBackground(false);  // setWidget turned it on

    _pill = new PhotoFilePill(state, _panel);
    _captionBox = new CaptionBox(state, _panel);
    const std::shared_ptr<const ThemeTokens> tokens = state.tokens();
    QColor selection = tokens->accent;
    selection.setAlphaF(0.3f);
    SelectableEditableTextArgs args;
    args.style = ts(tokens->text, {.size = files_metrics::kCaptionText * tokens->fontScale});
    args.cursorColor = tokens->accent;
    args.selectionColor = selection;
    args.maxLines = files_metrics::kCaptionMaxLines;
    args.minLines = 1;
    args.keyboardType = FieldInputType::multiline;
    args.onChanged = [this](const QString &text) { _onCaptionEdited(text); };
    // The lambda looks _caption up when it is called, since the field is made only after these
    // arguments. Text changed by a shortcut goes through _onCaptionEdited just like typed text,
    // and so reaches the state too.
    args.onKey = [this](QKeyEvent &event) {
        return handleFormatShortcut(event, *_caption, [this](const QString &text) { _onCaptionEdited(text); });
    };
    args.onSecondaryTapAt = [this](QPoint global) {
        showInputFormatMenu(this, *_caption, window()->mapFromGlobal(global),
                            [this](const QString &text) { _onCaptionEdited(text); });
    };
    _caption = new SelectableEditableText(std::move(args), _captionBox);
    _caption->setObjectName(u"MediaPreviewCaption"_s);
    const QString start = state.mediaSend.previewCaption;
    // A caption that the state already holds is taken over, with the cursor after its last
    // character.
    _caption->setValue({start, TextSelection::collapsed(int(start.size()))});
    _captionBox->field = _caption;
    _plus = new RoundIconButton(state, {.iconPath = kPlus, .diameter = files_metrics::kCaptionPlus, .iconSize = 16},
                                _captionBox);
    _plus->setObjectName(u"MediaPreviewAdd"_s);
    _plus->setAccessibleName(l10n::tr("Добавить файлы"));
    _plus->setOnTap([this] { _addMore(); });
    _captionBox->plus = _plus;
    // A caption that wraps onto a new line needs a taller bar, and with it the whole panel has to
    // be placed again.
    connect(_caption, &SelectableEditableText::heightChanged, this, [this] { _layout(); });

    _send = new RoundIconButton(
        state, {.iconPath = kArrowUp, .diameter = files_metrics::kSendSize, .iconSize = 20, .fill = RoundFill::violet},
        _panel);
    _send->setObjectName(u"MediaPreviewSend"_s);
    _send->setAccessibleName(l10n::tr("Отправить"));
    _send->setOnTap([this] { _state.sendPreview(); });

    // The header's font follows the theme's font scale, and its colour and the placeholder's
    // follow the theme. The palettes are copied and changed in one role, so the other colours stay
    // as they were.
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _header->setFont(ts(t.text, {.size = files_metrics::kHeaderText * t.fontScale, .weight = 600}).font());
        QPalette pal = _header->palette();
        pal.setColor(QPalette::WindowText, t.text);
        _header->setPalette(pal);
        if (QPlainTextEdit *editor = _caption->plainEditor()) {
            editor->setPlaceholderText(l10n::tr("Добавить подпись…"));
            QPalette ep = editor->palette();
            ep.setColor(QPalette::PlaceholderText, t.faint);
            editor->setPalette(ep);
        }
        update();
    });
    // Rebuilds the files part when the slice differs from the last one, so other changes of
    // AppState, typing a caption included, do not touch the attachments view.
    observeSlice(
        this, &state,
        [](const AppState &s) {
            Slice slice{.asFiles = s.mediaSend.previewAsFiles, .locale = quint64(s.localeVersion())};
            for (const MediaFile &f : s.mediaSend.previewFiles)
                slice.files.append({f.name, f.size, f.kind, f.isImage, f.path, f.bytes ? f.bytes->constData() : nullptr,
                                    f.bytes ? f.bytes->size() : -1});
            return slice;
        },
        [this](const Slice &slice) { _refresh(slice); });
    // The caption as the state holds it: edits here write it there first, so only a caption set
    // from outside (after the files came in) changes the field.
    observeSlice(
        this, &state, [](const AppState &s) { return s.mediaSend.previewCaption; },
        [this](const QString &caption) {
            // Setting the value puts the cursor at the end. Without this comparison, each letter
            // typed in the middle of the caption would come back from the state and throw the
            // cursor there.
            if (_caption->text() != caption)
                _caption->setValue({caption, TextSelection::collapsed(int(caption.size()))});
        });
}

// Nothing is deleted by hand: the panel is a child of the modal, and the other widgets belong to
// the panel, the caption box or the scroll area.
MediaPreviewModal::~MediaPreviewModal() = default;

QWidget *MediaPreviewModal::panel() const { return _panel; }

// Null while the switch is hidden, that is, when none of the files counts as media.
QWidget *MediaPreviewModal::photoFilePill() const { return _media ? _pill : nullptr; }

QString MediaPreviewModal::headerText() const { return _header->text(); }

void MediaPreviewModal::_refresh(const Slice &slice) {
    // The files are read from the state because the slice holds only their identities, not their
    // contents.
    const QList<MediaFile> &files = _state.mediaSend.previewFiles;
    _media = previewHasMedia(files);
    _shown = previewShownFiles(files, slice.asFiles);
    _header->setText(previewHeaderText(files.size()));
    _pill->setVisible(_media);
    _pill->setAsFiles(slice.asFiles);
    AttachmentsView view;
    view.media = _shown;
    view.maxWidth = files_metrics::kPreviewBlockWidth;
    view.radius = files_metrics::kPreviewBlockRadius;
    _files->setView(std::move(view));
    // The scroll area is not set to resize its widget, so the files view has to be given its new
    // size here, after setView and before _layout measures it.
    _files->resize(_files->sizeHint());
    _layout();
}

// Stacks the header, the files and the bottom bar inside the panel, and sizes the panel to fit
// them. It reads _media and the files view's size hint, so _refresh has to set both first.
void MediaPreviewModal::_layout() {
    const double width =
        std::min(files_metrics::kPreviewWidth, std::max(0.0, this->width() - 2 * files_metrics::kPreviewMargin));
    const double maxHeight = std::max(0.0, this->height() - 2 * files_metrics::kPreviewMargin);
    const double captionH = _captionBox->heightFor();
    // The bar is as high as its tallest part, and the switch, the caption and the send button are
    // all aligned to its bottom edge. A long caption therefore grows upwards while the buttons
    // stay down.
    const double barH = std::max({captionH, files_metrics::kPillHeight, files_metrics::kSendSize});
    const double fixedH = files_metrics::kPreviewPad + files_metrics::kPreviewHeaderHeight +
                          files_metrics::kPreviewGap + files_metrics::kPreviewGap + barH + files_metrics::kPreviewPad;
    // Only the files give way when the window is low. With maxHeight 600 and fixedH 200, a files
    // block of 700 gets 400 and scrolls, while one of 150 keeps its height and the panel is 350
    // high.
    const double filesH = std::max(0.0, std::min(double(_files->sizeHint().height()), maxHeight - fixedH));
    const double height = fixedH + filesH;
    const double top = _top.place(size(), height, files_metrics::kPreviewMargin);
    _panel->setGeometry(QRectF((this->width() - width) / 2, top, width, height).toRect());

    double y = files_metrics::kPreviewPad;
    _header->setGeometry(QRectF(files_metrics::kPreviewPad + 4, y,
                                width - 2 * files_metrics::kPreviewPad - files_metrics::kPreviewCloseSize,
                                files_metrics::kPreviewHeaderHeight)
                             .toRect());
    _close->move(int(width - files_metrics::kPreviewPad - files_metrics::kPreviewCloseSize), int(y));
    y += files_metrics::kPreviewHeaderHeight + files_metrics::kPreviewGap;
    _scroll->setGeometry(
        QRectF(files_metrics::kPreviewPad, y, width - 2 * files_metrics::kPreviewPad, filesH).toRect());
    y += filesH + files_metrics::kPreviewGap;

    double x = files_metrics::kPreviewPad;
    // Without the switch the caption box starts at the panel's padding and takes over its place.
    if (_media) {
        _pill->move(int(x), int(y + barH - files_metrics::kPillHeight));
        x += _pill->width() + 8;
    }
    const double sendX = width - files_metrics::kPreviewPad - files_metrics::kSendSize;
    _send->move(int(sendX), int(y + barH - files_metrics::kSendSize));
    // The caption gets what is left up to 8 before the send button, and no width at all rather
    // than a negative one.
    _captionBox->setGeometry(QRectF(x, y + barH - captionH, std::max(0.0, sendX - 8 - x), captionH).toRect());
    update();
}

// The state gets the text first; the caption observer then finds the field already equal and
// leaves it alone.
void MediaPreviewModal::_onCaptionEdited(const QString &text) { _state.setPreviewCaption(text); }

QCoro::Task<> MediaPreviewModal::_addMore() {
    // The modal can be destroyed while the file dialog is open, for instance when the preview is
    // cancelled. The guard has to be checked after co_await and before _state, which is reached
    // through this.
    QPointer<MediaPreviewModal> self(this);
    try {
        QList<MediaFile> files = co_await pickFiles(this, false);
        if (!self || files.isEmpty()) co_return;
        _state.addToPreview(files);
    } catch (const std::exception &) {
        // The button's callback drops the task, so nobody else would see the exception. Nothing of
        // the modal is touched here, as it may already be gone.
        qCWarning(lcView) << "adding files to the preview failed";
    }
}

void MediaPreviewModal::resizeEvent(QResizeEvent *) { _layout(); }

void MediaPreviewModal::showEvent(QShowEvent *) {
    // A new opening is centred.
    _top.reset();
    _layout();
}

void MediaPreviewModal::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.fillRect(event->rect(), files_tokens::kScrim);
}

void MediaPreviewModal::mousePressEvent(QMouseEvent *event) {
    // Remembers where the press began. Cancelling needs both the press and the release outside the
    // panel, so a drag from the scrim onto the panel, or the other way round, keeps the preview
    // open.
    _pressOutside = !_panel->geometry().contains(event->position().toPoint());
    event->accept();
}

void MediaPreviewModal::mouseReleaseEvent(QMouseEvent *event) {
    const bool outside = !_panel->geometry().contains(event->position().toPoint());
    event->accept();
    // The flag is cleared on each release, whether or not it cancels, so an old press cannot count
    // for a later release.
    if (std::exchange(_pressOutside, false) && outside) _state.cancelPreview();  // last: it removes the modal
}

QWidget *makeMediaPreviewModal(AppState &state, QWidget *parent) { return new MediaPreviewModal(state, parent); }
