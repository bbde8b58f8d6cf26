// The chat-folders page: hero, "Мои папки" with a row per folder of the user's and the create
// row, then the recommended folders not yet added. Every change goes through the window state,
// whose notification rebuilds the form.

#include "features/settings/folders_sub.h"

#include "features/chat/folder_editor_dialog/folder_editor_dialog.h"
#include "features/settings/settings_metrics.h"
#include "features/settings/settings_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/css.h"
#include "util/text_style.h"
#include "widgets/hover_button.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"
#include "widgets/picker_emoji.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace settings {

// Builds the chat-folders page as a full redraw from the app state instead of patching single
// rows. A slice of that state is observed, and a change in it leads to `_rebuild`, which clears
// the layout and makes new rows. The rows hold no folder data of their own beyond copied texts and
// ids: their callbacks change the state, and the change brings the page back through the same
// observer. A callback can therefore run inside a row that is being replaced, so old widgets are
// only scheduled for deletion. Recommendations are matched to the user's folders by untranslated
// name.
const QList<RecFolder> &recommendedFolders() {
    // Built once, on the first call. It keeps source texts, not translations, so a language switch
    // cannot leave it stale; `RecRow` translates them when a row is made.
    static const QList<RecFolder> folders{
        {"Непрочитанные",
         "Новые сообщения из всех чатов",
         "✅",
         foldersubm::kRecColor,
         {QStringLiteral("contacts"), QStringLiteral("nonContacts"), QStringLiteral("groups"),
          QStringLiteral("channels"), QStringLiteral("bots"), QStringLiteral("unreadOnly")}},
        {"Личные",
         "Только личные переписки",
         "👤",
         foldersubm::kRecColor,
         {QStringLiteral("contacts"), QStringLiteral("nonContacts")}},
    };
    return folders;
}

// The match is exact and case-sensitive. With a folder named "Личные" only "Непрочитанные" comes
// back; renaming that folder makes the recommendation appear again, and an empty list of names
// returns both. The order of the recommendations is kept.
QList<RecFolder> recommendedFoldersMissing(const QStringList &folderNames) {
    QList<RecFolder> out;
    for (const RecFolder &r : recommendedFolders())
        if (!folderNames.contains(QString::fromUtf8(r.title))) out.append(r);
    return out;
}

namespace {

constexpr auto kFolderCopyIcon =
    "M8 3h5l2 2h5a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H8a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1ZM4 8v11a1 "
    "1 0 0 0 1 1h12";
// Two lines, from (12, 5) to (12, 19) and from (5, 12) to (19, 12), which cross at (12, 12) as a
// plus.
constexpr auto kAddIcon = "M12 5v14M5 12h14";
constexpr auto kBinIcon = "M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3";

/// The 30 × 30 rounded square of a folder: its colour at 0.22 with its emoji centred.
void paintEmojiPlate(QPainter &p, QPointF topLeft, const QString &emoji, const QString &color,
                     const QColor &textColor) {
    QColor fill = Css::color(color);
    // Multiplied rather than set, so a colour that is already translucent stays proportionally
    // fainter: an alpha of 0.5 becomes 0.5 × 0.22 = 0.11.
    fill.setAlphaF(fill.alphaF() * foldersubm::kPlateAlpha);
    // The caller goes on to draw text with the same painter, so the pen, brush and render hint set
    // here must not leak out.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(topLeft, QSizeF(foldersubm::kPlate, foldersubm::kPlate)), foldersubm::kPlateRadius,
                      foldersubm::kPlateRadius);
    const double inset = (foldersubm::kPlate - foldersubm::kPlateEmoji) / 2;
    PickerEmoji::paint(p, topLeft + QPointF(inset, inset), foldersubm::kPlateEmoji, emoji, textColor);
    p.restore();
}

/// Plate, then a name over a soft second line, painted; what the folder and recommendation rows
/// show left of their button.
class PlateLines : public QWidget {
public:
    // The parent may be left out: `FolderRow` makes the lines first and moves them into the
    // pressable's face afterwards, while `RecRow` passes itself at once.
    PlateLines(AppState &state, QString emoji, QString color, QString name, QString second, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _emoji(std::move(emoji)),
          _color(std::move(color)),
          _name(std::move(name)),
          _second(std::move(second)) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    const QString &name() const { return _name; }
    const QString &second() const { return _second; }

    // The width does not depend on the texts, because painting elides them: it is the plate, the
    // gap and a token 40 px. The height is the taller of the plate and the two text lines, rounded
    // up so a fractional font height is not cut; lines of 34.4 beside a plate of 30 give 35.
    QSize sizeHint() const override {
        const ThemeTokens &t = *_state.tokens();
        const double lines = QFontMetricsF(nameStyle(t).font()).height() + foldersubm::kRowLineGap +
                             QFontMetricsF(secondStyle(t).font()).height();
        return {int(foldersubm::kPlate + foldersubm::kPlateGap + 40),
                int(std::ceil(std::max(foldersubm::kPlate, lines)))};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The tokens are read anew on every paint, so no colour or font is cached that a theme
        // change would have to refresh.
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        paintEmojiPlate(p, QPointF(0, (height() - foldersubm::kPlate) / 2), _emoji, _color, t.text);
        const TextStyle nameS = nameStyle(t), secondS = secondStyle(t);
        const QFontMetricsF nameM(nameS.font()), secondM(secondS.font());
        const double x = foldersubm::kPlate + foldersubm::kPlateGap;
        // In a widget narrower than the plate and gap the difference is negative; zero keeps the
        // text rectangles valid.
        const double room = std::max(0.0, width() - x);
        // Both lines are centred as one block. At a height of 40 with lines of 18 and 15 and a gap
        // of 2, the name starts at (40 - 18 - 2 - 15) / 2 = 2.5 and the second line at 2.5 + 18 +
        // 2 = 22.5, leaving 2.5 below.
        const double top = (height() - nameM.height() - foldersubm::kRowLineGap - secondM.height()) / 2;
        p.setFont(nameS.font());
        p.setPen(nameS.color);
        p.drawText(QRectF(x, top, room, nameM.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameM.elidedText(_name, Qt::ElideRight, room));
        p.setFont(secondS.font());
        p.setPen(secondS.color);
        p.drawText(QRectF(x, top + nameM.height() + foldersubm::kRowLineGap, room, secondM.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, secondM.elidedText(_second, Qt::ElideRight, room));
    }

private:
    // Shared by `sizeHint` and `paintEvent`, so the height measured is the height drawn; a size
    // changed in only one of them would break the centring.
    static TextStyle nameStyle(const ThemeTokens &t) { return ts(t.text, {.size = foldersubm::kRowName}); }
    static TextStyle secondStyle(const ThemeTokens &t) { return ts(kitSoftText(t), {.size = foldersubm::kRowCount}); }

    AppState &_state;
    QString _emoji, _color, _name, _second;
};

/// One folder of the user's: a pressable area (plate, name, chat count) that opens the editor,
/// and the bin that deletes the folder at once.
class FolderRow : public KitRowBase {
public:
    FolderRow(AppState &state, const Folder &folder, QString countLabel, std::function<void()> onOpen,
              std::function<void()> onDelete)
        : _lines(new PlateLines(state, folder.emoji, folder.color, folder.name, std::move(countLabel))) {
        setObjectName(QStringLiteral("FolderRow"));
        setProperty("folderId", folder.id);
        // Read back from the lines because `countLabel` was moved into them in the initialiser
        // list and no longer holds the text.
        setProperty("countLabel", _lines->second());
        auto *face = new QWidget;
        _lines->setParent(face);
        // The bin is a sibling of this area, not a child, so pressing the bin is not also a press
        // on the area that opens the editor.
        _area = new KitPressable(state, std::move(onOpen), face, this);
        const ThemeTokens &t = *state.tokens();
        _bin = new HoverButton(
            new SvgIcon(
                {.path = QString::fromLatin1(kBinIcon), .size = foldersubm::kBinGlyph, .color = foldersubm::kBin}),
            {.onTap = std::move(onDelete),
             .hover = t.hover,
             .radius = foldersubm::kBinRadius,
             .width = foldersubm::kBinSize,
             .height = foldersubm::kBinSize},
            this);
        _bin->setObjectName(QStringLiteral("FolderRowDelete"));
        _bin->setAccessibleName(l10n::tr("Удалить"));
    }
    KitPressable *area() const { return _area; }
    HoverButton *bin() const { return _bin; }
    const PlateLines *lines() const { return _lines; }

    // The bin is centred over the full row height, padding included, so only its height less the
    // vertical padding counts against the lines. With padding of 6 and 6 and a bin of 36, lines of
    // 20 give an inner height of max(20, 24) = 24 and a row of 36, just enough for the bin.
    QSize sizeHint() const override {
        const int inner = std::max(_lines->sizeHint().height(), foldersubm::kBinSize - foldersubm::kFolderRowPad.top() -
                                                                    foldersubm::kFolderRowPad.bottom());
        return {foldersubm::kFolderRowPad.left() + _lines->sizeHint().width() + foldersubm::kFolderRowPad.right() +
                    foldersubm::kBinSize + foldersubm::kBinAfter,
                foldersubm::kFolderRowPad.top() + inner + foldersubm::kFolderRowPad.bottom()};
    }

protected:
    // The bin keeps its fixed size at the right and the area takes what is left, down to zero
    // width, so the two never overlap. The lines are placed in the coordinates of their parent
    // inside the area; the padding around them therefore stays pressable.
    void resizeEvent(QResizeEvent *) override {
        const int binLeft = width() - foldersubm::kBinAfter - foldersubm::kBinSize;
        _area->setGeometry(0, 0, std::max(0, binLeft), height());
        _lines->setGeometry(QRect(0, 0, _area->width(), height()).marginsRemoved(foldersubm::kFolderRowPad));
        _bin->setGeometry(binLeft, (height() - foldersubm::kBinSize) / 2, foldersubm::kBinSize, foldersubm::kBinSize);
    }

private:
    PlateLines *_lines;
    KitPressable *_area;
    HoverButton *_bin;
};

/// The recommendation's "Добавить": accent text on the accent at 0.16, fully rounded.
class AddPill : public QWidget {
public:
    AddPill(AppState &state, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("RecAddButton"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr("Добавить"));
    }
    // Measured with the same style and translated text that `paintEvent` draws; a change to either
    // must be made in both places.
    QSize sizeHint() const override {
        const QFontMetricsF m(style().font());
        return {int(std::ceil(m.horizontalAdvance(l10n::tr("Добавить")) + 2 * foldersubm::kPillPadX)),
                int(std::ceil(m.height() + 2 * foldersubm::kPillPadY))};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = t.accent;
        fill.setAlphaF(foldersubm::kPillFillAlpha);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Half the height as radius turns both ends into semicircles: a pill 28 high gets 14.
        const double r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
        const TextStyle s = style();
        p.setFont(s.font());
        p.setPen(s.color);
        p.drawText(QRectF(rect()), Qt::AlignCenter, l10n::tr("Добавить"));
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        // A press of another button clears the flag, so it cannot complete a tap that the left
        // button began.
        _pressed = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // The release must still be inside the pill; sliding off before letting go cancels the
        // tap.
        const bool tapped = _pressed && rect().contains(event->position().toPoint());
        // Cleared before the action runs, so no member has to be touched after a call that may
        // replace this button.
        _pressed = false;
        if (tapped && _onTap) {
            const auto action = _onTap;  // the action rebuilds the page under this button
            action();
        }
    }

private:
    TextStyle style() const { return ts(_state.tokens()->accentText, {.size = foldersubm::kPillText, .weight = 600}); }

    AppState &_state;
    std::function<void()> _onTap;
    bool _pressed = false;
};

/// A recommended folder: plate, translated title and explanation, and its "Добавить".
class RecRow : public KitRowBase {
public:
    // `rec` is only needed during construction, since its texts are converted to strings here; the
    // caller's list may go away afterwards.
    RecRow(AppState &state, const RecFolder &rec, std::function<void()> onAdd)
        : _lines(new PlateLines(state, QString::fromUtf8(rec.emoji), QString::fromLatin1(foldersubm::kRecColor),
                                l10n::tr(QString::fromUtf8(rec.title)), l10n::tr(QString::fromUtf8(rec.subtitle)),
                                this)),
          _add(new AddPill(state, std::move(onAdd), this)) {
        setObjectName(QStringLiteral("RecRow"));
        // The untranslated title, so the row can be identified in the same way in every language.
        setProperty("recTitle", QString::fromUtf8(rec.title));
    }
    AddPill *add() const { return _add; }

    QSize sizeHint() const override {
        const QSize lines = _lines->sizeHint(), pill = _add->sizeHint();
        return {
            foldersubm::kRecRowPad.left() + lines.width() + int(foldersubm::kRecPillGap) + pill.width() +
                foldersubm::kRecRowPad.right(),
            foldersubm::kRecRowPad.top() + std::max(lines.height(), pill.height()) + foldersubm::kRecRowPad.bottom()};
    }

protected:
    // The pill gets its full preferred width and the lines take the rest, so a long explanation is
    // elided before the button shrinks. At a width of 400 with side padding of 16, a pill of 90
    // and a gap of 10, the pill starts at 400 - 16 - 90 = 294 and the lines get 294 - 10 - 16 =
    // 268.
    void resizeEvent(QResizeEvent *) override {
        const QSize pill = _add->sizeHint();
        const int pillLeft = width() - foldersubm::kRecRowPad.right() - pill.width();
        _add->setGeometry(pillLeft, (height() - pill.height()) / 2, pill.width(), pill.height());
        _lines->setGeometry(foldersubm::kRecRowPad.left(), foldersubm::kRecRowPad.top(),
                            std::max(0, pillLeft - int(foldersubm::kRecPillGap) - foldersubm::kRecRowPad.left()),
                            height() - foldersubm::kRecRowPad.top() - foldersubm::kRecRowPad.bottom());
    }

private:
    PlateLines *_lines;
    AddPill *_add;
};

// Whatever the page shows must be represented here, or a change to it will not rebuild the form.
// The chats version stands in for the chat counts and the locale version for the translated texts.
// The tokens compare by pointer, so a new token object counts as a change even if its values are
// equal.
struct FoldersSlice {
    QList<Folder> folders;
    qint64 chatsVersion = 0;
    qint64 localeVersion = 0;
    std::shared_ptr<const ThemeTokens> tokens;
    bool operator==(const FoldersSlice &) const = default;
};

}  // namespace

FoldersSub::FoldersSub(AppState &state, QWidget *context, std::function<void()> onRebuilt, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _context(context),
      _onRebuilt(std::move(onRebuilt)),
      _lines(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("FoldersSub"));
    _lines->setContentsMargins(foldersubm::kPagePad);
    _lines->setSpacing(0);
    // The constructor never calls `_rebuild` itself; builds come through this callback. It must be
    // registered after the layout is set up, because the callback fills `_lines`. The slice only
    // signals the change, and `_rebuild` reads the state directly.
    observeSlice(
        this, &state,
        [](const AppState &s) {
            return FoldersSlice{s.folders, s.chatsVersion, s.language.localeVersion, s.tokens()};
        },
        [this](const FoldersSlice &) { _rebuild(); });
}

void FoldersSub::_rebuild() {
    ++_builds;
    // A tap inside a row of the old form led here: the old children go later.
    while (QLayoutItem *item = _lines->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // The old widget remains a child of the page until the event loop deletes it, so
            // without hiding it would show through the new form.
            old->hide();
            old->deleteLater();
        }
        // `takeAt` hands the item over to us, and deleting it does not delete its widget. Spacings
        // and the stretch are items without a widget and end here.
        delete item;
    }
    const ThemeTokens &t = *_state.tokens();
    auto *plate =
        new KitPlate(QString::fromLatin1(kFolderCopyIcon), foldersubm::kHeroPlateColor, foldersubm::kHeroPlateSize);
    _lines->addWidget(plate, 0, Qt::AlignHCenter);
    _lines->addSpacing(foldersubm::kHeroGap);
    auto *title = new TextBlock;
    title->setObjectName(QStringLiteral("FoldersTitle"));
    title->setStyle(
        ts(t.text, {.size = foldersubm::kHeroTitle, .weight = 700, .letterSpacing = foldersubm::kHeroTitleSpacing}));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setText(l10n::tr("Папки с чатами"));
    _lines->addWidget(title);
    _lines->addSpacing(foldersubm::kHeroTitleGap);
    auto *lead = new TextBlock;
    lead->setStyle(ts(kitSoftText(t), {.size = foldersubm::kHeroText, .height = foldersubm::kHeroTextHeight}));
    lead->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lead->setText(l10n::tr("Создавайте папки для разных групп чатов и переключайтесь между ними."));
    _lines->addWidget(lead);
    _lines->addSpacing(foldersubm::kHeroBelow);

    // The row callbacks run later, when the state or the context widget may already be gone; these
    // pointers then turn null and the tap does nothing.
    QPointer<AppState> state(&_state);
    QPointer<QWidget> context(_context);
    QList<QWidget *> rows{new KitCaption(_state, l10n::tr("Мои папки"))};
    QStringList names;
    for (const Folder &f : _state.folders) {
        // The "all" folder gets no row, and skipping it before its name is collected keeps that
        // name from hiding a recommendation.
        if (f.id == QLatin1String("all")) continue;
        names.append(f.name);
        const qint64 count = _state.chatsForFolder(f.id).size();
        // Russian needs three noun forms, as for 1, 2 and 5 chats.
        const QString label = AppState::_plural(count, l10n::tr("чат"), l10n::tr("чата"), l10n::tr("чатов"));
        // Copied because `f` refers to an element of the state's list, which is not guaranteed to
        // exist when a callback runs, least of all after the folder is deleted.
        const QString id = f.id, name = f.name;
        rows << new FolderRow(
            _state, f, label,
            [context, id] {
                if (context) showFolderEditorDialog(context, id);
            },
            [state, id, name] {
                if (!state) return;
                // This may rebuild the page before it returns. The row that started the call
                // survives, as `_rebuild` defers its deletion, and the toast below uses the copied
                // name.
                state->deleteFolder(id);
                state->showToast(QStringLiteral("Папка «") + name + QStringLiteral("» удалена"));
            });
    }
    auto *create = new KitRow(_state, {.icon = QString::fromLatin1(kAddIcon),
                                       .iconColor = foldersubm::kCreatePlate,
                                       .title = l10n::tr("Создать новую папку"),
                                       .onTap =
                                           [state, context] {
                                               if (!state) return;
                                               // The folder exists before the editor opens, so the
                                               // editor is given a real id. If the context is gone
                                               // the folder is still created, only without an
                                               // editor.
                                               const Folder folder = state->createFolder(l10n::tr("Новая папка"));
                                               state->setFolder(folder.id);
                                               if (context) showFolderEditorDialog(context, folder.id, true);
                                           },
                                       .titleColor = t.accentText});
    create->setObjectName(QStringLiteral("CreateFolderRow"));
    rows << create;
    const QList<RecFolder> missing = recommendedFoldersMissing(names);
    // With both recommendations already added the caption is left out too, so no empty group
    // remains.
    if (!missing.isEmpty()) {
        rows << new KitCaption(_state, l10n::tr("Рекомендуемые"));
        for (const RecFolder &rec : missing) {
            // Copies for the callback, as `rec` refers to an element of the local `missing` list,
            // which ends with this build.
            const QString name = QString::fromUtf8(rec.title), emoji = QString::fromUtf8(rec.emoji);
            const QStringList types = rec.types;
            rows << new RecRow(_state, rec, [state, name, emoji, types] {
                if (!state) return;
                // The folder gets the untranslated title, which is what
                // `recommendedFoldersMissing` compares; a translated name would leave the
                // recommendation on the page after it was added.
                state->createFolder(
                    name, AppState::NewFolder{
                              .color = QString::fromLatin1(foldersubm::kRecColor), .emoji = emoji, .types = types});
                state->showToast(QStringLiteral("Папка «") + name + QStringLiteral("» добавлена"));
            });
        }
    }
    _lines->addWidget(new KitForm(_state, rows));
    // Takes up spare height below the form, keeping the content at the top of a taller page.
    _lines->addStretch(1);
    updateGeometry();
    // Called last, once the new form is in the layout, so a callback that measures the page sees
    // the new content.
    if (_onRebuilt) _onRebuilt();
}

}  // namespace settings
