// The edit info page: the photo is replaced at once; name, description and the public tag are
// saved together. The tag's availability is asked 400 ms after the last change; an answer for
// a text the field no longer holds is dropped.

#include "features/profile/profile.h"
#include "features/chat/file_intake.h"
#include "features/modals/chat_admin/chat_admin_page_tokens.h"
#include "features/modals/chat_admin/chat_admin_pages.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "features/modals/chat_info/chat_info_metrics.h"
#include "app/window_media.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_rows.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QPainter>
#include <QTimer>
#include "edit_info_view_tokens.h"

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

namespace {

constexpr int kEditGap = 14;
constexpr int kLabelGap = 6;
constexpr double kAvatarSize = 84;
constexpr double kBadgeSize = 26;
constexpr double kBadgeIcon = 14;
constexpr double kTypeRowHeight = 52;
constexpr double kRadio = 18;
constexpr double kStatusSize = 11.5;
constexpr auto kCameraIcon =
    "M23 19a2 2 0 0 1-2 2H3a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4l2-3h6l2 3h4a2 2 0 0 1 2 2zM12 17a4 4 0 1 0 0-8 4 4 0 0 0 "
    "0 8Z";

// A press-and-release inside calls `onTap`.
class TapBox : public QWidget {
public:
    // Shared by the photo and the type rows, which differ in painting alone. The press is
    // remembered for the left button, and a release outside the box cancels the tap.
    TapBox(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        if (tap && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

// The chat's photo with the accent camera badge at its lower right.
class PhotoBox : public TapBox {
public:
    PhotoBox(TokenSource &tokens, GradAvatarArgs args, std::function<void()> onTap, QWidget *parent)
        : TapBox(std::move(onTap), parent),
          _tokens(tokens) {
        auto *avatar = new GradAvatar(std::move(args), this);
        // The avatar covers the whole box; without this it would be the target of the clicks that
        // TapBox waits for.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setGeometry(0, 0, int(kAvatarSize), int(kAvatarSize));
        setFixedSize(int(kAvatarSize), int(kAvatarSize));
        setAccessibleName(l10n::tr("Изменить фото"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF badge(width() - kBadgeSize, height() - kBadgeSize, kBadgeSize, kBadgeSize);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(badge);
        // The 7 is half of kBadgeIcon and has to change with it. In the 84 box the badge starts at
        // 58 and its centre is at 71, so the icon spans 64 to 78.
        const QRectF icon = QRectF(0, 0, kBadgeIcon, kBadgeIcon).translated(badge.center() - QPointF(7, 7));
        SvgIcon::paint(
            p, icon,
            {.path = QString::fromLatin1(kCameraIcon), .size = kBadgeIcon, .color = edit_info_view_colours::kWhite});
    }

private:
    TokenSource &_tokens;
};

// One type choice: a radio circle, the title over the faint subtitle.
class TypeRow : public TapBox {
public:
    TypeRow(TokenSource &tokens, QString title, QString subtitle, std::function<void()> onTap, QWidget *parent)
        : TapBox(std::move(onTap), parent),
          _tokens(tokens),
          _title(std::move(title)),
          _subtitle(std::move(subtitle)) {
        setFixedHeight(int(kTypeRowHeight));
        setAccessibleName(_title);
    }
    void setSelected(bool selected) {
        _selected = selected;
        update();
    }
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred in height: (52 - 18) / 2 = 17 from the top.
        const QRectF circle(2, (height() - kRadio) / 2, kRadio, kRadio);
        p.setPen(QPen(_selected ? t.accent : t.faint, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the ring inside its
        // 18 square.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        if (_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            // An inset of 5 on each side leaves a dot of 18 - 10 = 8 inside the ring.
            p.drawEllipse(circle.adjusted(5, 5, -5, -5));
        }
        // The circle ends at 2 + 18 = 20, so both texts start at 32.
        const double x = circle.right() + 12;
        const TextStyle title = ts(t.text, {.size = 14.5 * t.fontScale, .weight = 500});
        const TextStyle sub = ts(t.faint, {.size = 12 * t.fontScale});
        p.setFont(title.font());
        p.setPen(title.color);
        // Title and subtitle meet just below the middle: in a row of 52 the title's box runs from
        // 6 to 28 with its text at the bottom, and the subtitle's box starts at 28 with its text
        // at the top.
        p.drawText(QRectF(x, 6, width() - x, height() / 2.0 - 4), Qt::AlignLeft | Qt::AlignBottom, _title);
        p.setFont(sub.font());
        p.setPen(sub.color);
        p.drawText(QRectF(x, height() / 2.0 + 2, width() - x, height() / 2.0 - 6), Qt::AlignLeft | Qt::AlignTop,
                   QFontMetricsF(sub.font()).elidedText(_subtitle, Qt::ElideRight, width() - x));
    }

private:
    TokenSource &_tokens;
    QString _title, _subtitle;
    bool _selected = false;
};

}  // namespace

// A controller that also tells its owner about every change (the field takes the plain hook).
class TagController : public KitTextController {
public:
    using KitTextController::KitTextController;
    // The base takes the value first, so a listener that reads the controller, as handle() does,
    // sees the new text. The listener runs on each call, even one that leaves the text equal.
    void setValue(const TextValue &value) override {
        KitTextController::setValue(value);
        if (listener) listener();
    }
    std::function<void()> listener;
};

// Defined here and not in the header, because the conversion to the base needs the complete
// TagController, which the header merely declares.
KitTextController &EditInfoView::tagController() const { return *_tag; }

// The three controllers are made once here and outlive the fields, so a rebuild on a theme change
// keeps what was typed. The page starts as public exactly when the chat has a tag.
EditInfoView::EditInfoView(AppState &state, Chat chat, QWidget *parent)
    : AdminPage(state, chat, u"editInfo"_s, l10n::tr("Редактировать"), parent),
      _channel(chat.kind == "channel"_L1),
      _name(std::make_unique<KitTextController>(chat.name)),
      _desc(std::make_unique<KitTextController>(chat.description)),
      _tag(std::make_unique<TagController>(chat.username)),
      _public(!chat.username.isEmpty()),
      _checkTimer(new QTimer(this)) {
    setObjectName(u"EditInfoView"_s);
    _checkTimer->setSingleShot(true);
    // Each change starts the wait anew: changes at 0 and 300 ms lead to one check at 700 ms.
    _checkTimer->setInterval(kCheckDelayMs);
    connect(_checkTimer, &QTimer::timeout, this, [this] { appstate::logged(_check(handle()), "checkUsername"); });
    _tag->listener = [this] { _onTagChanged(); };
    // Texts and colours are built into the pieces; the controllers keep what was typed.
    watchTokens(this, state, [this](const ThemeTokens &) { _build(); });
}

// The order matters: first the timer and the listener are silenced, then the fields are deleted,
// and the controllers go last as members.
EditInfoView::~EditInfoView() {
    _checkTimer->stop();
    // The listener captures this page; a value set while the fields are torn down must not reach
    // it.
    _tag->listener = nullptr;
    // The fields go with the column before the controllers they listen to.
    delete scroll()->takeWidget();
    // The column went with the widget just deleted, so the pointer must not be left dangling for
    // the base class.
    _column = nullptr;
}

// Removes one "@" wherever it stands, not just at the front: " @My_Tag " gives "my_tag" and "ab@c"
// gives "abc". A second "@" stays in the result.
QString EditInfoView::handleOf(const QString &text) {
    QString handle = text.trimmed();
    if (const qsizetype at = handle.indexOf(u'@'); at >= 0) handle.remove(at, 1);
    return handle.toLower();
}

QString EditInfoView::handle() const { return handleOf(_tag->value().text); }

QWidget *EditInfoView::piece(const QString &name) const {
    for (QWidget *w : _column->findChildren<QWidget *>(name)) return w;
    return nullptr;
}

// Makes all pieces anew on the lasting controllers. What the page must remember, such as the type,
// the tag status and the busy flag, is held in members and put back into the new pieces.
void EditInfoView::_build() {
    // At once: the old fields must let go of the controllers before the new ones take them.
    _clearColumn(false);
    // Until the new pieces exist, a change of the tag field (the field sets its text as it is
    // made) must not reach the old ones.
    _tagBlock = nullptr;
    // Null pointers here make _applyType() return early until the last piece is in place.
    _statusLine = nullptr;
    _privateRow = _publicRow = _saveButton = nullptr;
    auto *photoLine = new QWidget(_column);
    auto *photoRow = new QHBoxLayout(photoLine);
    photoRow->setContentsMargins(0, 4, 0, 0);
    auto *photo = new PhotoBox(
        _state,
        GradAvatarArgs{.av = _chat.av,
                       .txt = _chat.txt,
                       .size = kAvatarSize,
                       .avatarUrl = _chat.avatarUrl.isEmpty() ? std::nullopt : std::optional(_chat.avatarUrl),
                       .photos = avatarPhotosFor(this)},
        [this] { appstate::logged(_pickAvatar(), "pickChatAvatar"); }, photoLine);
    photo->setObjectName(u"photo"_s);
    photoRow->addStretch(1);
    photoRow->addWidget(photo);
    photoRow->addStretch(1);
    _add(photoLine);
    TextBlock *change = adminCaption(_state, l10n::tr("Изменить фото"), _column);
    change->setAlignment(Qt::AlignHCenter);
    _add(change, kLabelGap);

    _add(adminCaption(_state, _channel ? l10n::tr("Название канала") : l10n::tr("Название группы"), _column), kEditGap);
    auto *name = new ModTextField(_state, *_name, l10n::tr("Название"), 1, {}, _column);
    name->setObjectName(u"name"_s);
    _add(name);
    _add(adminCaption(_state, l10n::tr("Описание"), _column), kEditGap);
    auto *desc = new ModTextField(_state, *_desc, l10n::tr("Описание (необязательно)"), 3, {}, _column);
    desc->setObjectName(u"description"_s);
    _add(desc);

    _add(adminCaption(_state, l10n::tr("Тип"), _column), kEditGap);
    // Tapping a type row changes the page alone; nothing is sent before a save.
    auto *privateRow = new TypeRow(
        _state, _channel ? l10n::tr("Частный канал") : l10n::tr("Частная группа"),
        l10n::tr("Вступить можно только по приглашению."), [this] { setPublic(false); }, _column);
    privateRow->setObjectName(u"private"_s);
    _privateRow = privateRow;
    _add(privateRow);
    auto *publicRow = new TypeRow(
        _state, _channel ? l10n::tr("Публичный канал") : l10n::tr("Публичная группа"),
        l10n::tr("Есть публичный тег; найти чат может каждый."), [this] { setPublic(true); }, _column);
    publicRow->setObjectName(u"public"_s);
    _publicRow = publicRow;
    _add(publicRow);

    // Caption, field, status line and note share one parent, so _applyType() can hide them for a
    // private chat with a single call.
    _tagBlock = new QWidget(_column);
    _tagBlock->setObjectName(u"tagBlock"_s);
    auto *tagLines = new QVBoxLayout(_tagBlock);
    // The gap above the section is a margin inside the block, not a gap in the column, so it
    // disappears together with the block.
    tagLines->setContentsMargins(0, kEditGap, 0, 0);
    tagLines->setSpacing(0);
    tagLines->addWidget(adminCaption(_state, l10n::tr("Публичный тег"), _tagBlock));
    // The hint is the field's own example, not a text of the interface.
    auto *tag = new ModTextField(_state, *_tag, u"tag"_s, 1, u"@"_s, _tagBlock);
    tag->setObjectName(u"tag"_s);
    tagLines->addWidget(tag);
    _statusLine = new TextBlock(_tagBlock);
    _statusLine->setObjectName(u"tagStatus"_s);
    _statusLine->setPadding(QMarginsF(2, 6, 2, 0));
    tagLines->addWidget(_statusLine);
    tagLines->addWidget(adminNote(
        _state, l10n::tr("Тег общий для пользователей, групп и каналов: занятый кем-то тег недоступен остальным."),
        _tagBlock));
    _add(_tagBlock);

    // Takes the current busy flag, so a theme change in the middle of a save builds a button that
    // is still faded.
    _saveButton = adminSaveButton(
        _state, l10n::tr("Сохранить"), _busy, [this] { appstate::logged(_save(), "editInfo.save"); }, _column);
    _saveButton->setObjectName(u"save"_s);
    _add(_saveButton, kEditGap + 4);
    // Must come last: the new rows have no selection and the status line no text until this sets
    // them from the members.
    _applyType();
}

// The typed tag is not cleared, so switching to private and back shows it again.
void EditInfoView::setPublic(bool value) {
    _public = value;
    _applyType();
}

// Brings the type rows, the tag block and the status line in step with _public and _tagStatus. It
// changes existing widgets instead of building new ones, so the field being typed in stays in
// place.
void EditInfoView::_applyType() {
    // Reached with null pointers while _build() is under way, when a new tag field sets its text;
    // the call at the end of _build() catches up.
    if (!_tagBlock || !_statusLine || !_privateRow || !_publicRow) return;
    // The cast holds because _build() stores nothing but TypeRow objects in these two pointers;
    // the header knows them as plain widgets, since the type is local to this source.
    static_cast<TypeRow *>(_privateRow)->setSelected(!_public);
    static_cast<TypeRow *>(_publicRow)->setSelected(_public);
    _tagBlock->setVisible(_public);
    const ThemeTokens &t = *_state.tokens();
    const QString rule = l10n::tr("От 3 символов: строчная латиница, цифры и подчёркивания.");
    // Stays as the text for both "idle" and "invalid"; an invalid tag shows the same rule in the
    // warning colour.
    QString text = rule;
    QColor color = t.faint;
    if (_tagStatus == "checking"_L1) {
        text = l10n::tr("Проверяем…");
        color = t.dim;
    } else if (_tagStatus == "invalid"_L1) {
        color = kTagBad;
    } else if (_tagStatus == "taken"_L1) {
        text = l10n::tr("Тег уже занят");
        color = kTagBad;
    } else if (_tagStatus == "free"_L1) {
        text = l10n::tr("Тег свободен");
        color = kTagFree;
    }
    _statusLine->setStyle(ts(color, {.size = kStatusSize * t.fontScale}));
    _statusLine->setText(text);
    // Showing or hiding the tag block, or a status text of another length, can change how tall the
    // page is.
    _heightChanged();
}

void EditInfoView::_onTagChanged() {
    // Stopped before the text is looked at, so emptying the field also cancels a check that was
    // still waiting.
    _checkTimer->stop();
    const QString h = handle();
    // The line says "checking" from the first change on, before the timer fires, so a verdict on
    // the previous text does not stand beside the new one.
    _tagStatus = h.isEmpty() ? u"idle"_s : u"checking"_s;
    if (!h.isEmpty()) _checkTimer->start();
    _applyType();
}

// The handle is taken by value and lives in the coroutine, so it can be compared with the field
// after the wait.
QCoro::Task<> EditInfoView::_check(QString asked) {
    QPointer self(this);
    std::optional<UsernameCheck> answer;
    try {
        answer = co_await _state.auth().checkUsername(asked, _chat.id);
    } catch (...) {
        answer.reset();
    }
    // If "news" was asked and the field now holds "news1", the answer is dropped; that later
    // change has set its own status and started its own wait.
    if (!self || !_stillShown() || handle() != asked) co_return;
    // The order decides the case: a failed request goes back to the neutral "idle", then validity
    // is judged, and availability counts just for a valid tag.
    _tagStatus = !answer ? u"idle"_s : !answer->valid ? u"invalid"_s : answer->available ? u"free"_s : u"taken"_s;
    _applyType();
}

// Checks the input, saves name and description, and then the tag if there is one to set or remove.
// The status line does not block a save; the answer to the tag request decides.
QCoro::Task<> EditInfoView::_save() {
    if (_busy) co_return;
    QPointer self(this);
    const QString name = _name->value().text.trimmed();
    if (name.isEmpty()) {
        _state.showToast(l10n::tr("Введите название"));
        co_return;
    }
    const QString tag = handle();
    // A public chat needs a tag; a private one passes even if text is left in the hidden field.
    if (_public && tag.isEmpty()) {
        _state.showToast(l10n::tr("Укажите тег или сделайте чат частным"));
        co_return;
    }
    const QString chatId = _chat.id;
    const bool isPublic = _public;
    // Noted before the first wait, because refresh() can replace _chat while a request runs.
    const bool hadTag = !_chat.username.isEmpty();
    _busy = true;
    // The button is faded in place and the page is not rebuilt, so the text fields are left as
    // they are.
    if (_saveButton) setAdminFaded(_saveButton, true);
    // Named locals: this compiler destroys a string built inside a co_await expression twice.
    const QString description = _desc->value().text.trimmed();
    bool saved = false;
    try {
        saved = co_await _state.saveChatInfo(chatId, name, description);
    } catch (...) {
        qCWarning(lcState).noquote() << "[EditInfoView] save failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (!self) co_return;
    if (!saved) {
        // The refusal's toast stays; no tag change follows a name that was not saved.
        _busy = false;
        if (_saveButton) setAdminFaded(_saveButton, false);
        co_return;
    }
    std::optional<QString> tagResult;
    // A public chat sends its tag, one that had a tag and is now private sends an empty one, and
    // one that was private and stays so skips the request.
    if (isPublic || hadTag) {
        // The tag is a named local: this compiler destroys a conditional's temporary inside a
        // co_await expression one time too many, which released the tag's shared text early.
        const QString sentTag = isPublic ? tag : QString();
        try {
            // No value means success; otherwise the string names the reason. An exception becomes
            // "error", which ends in the general message below.
            tagResult = co_await _state.setChatTag(chatId, sentTag);
        } catch (...) {
            tagResult = u"error"_s;
        }
        if (!self) co_return;
    }
    if (!_stillShown()) co_return;
    _busy = false;
    if (!tagResult) {
        _state.setChatInfoView(u"info"_s);
        _state.showToast(l10n::tr("Сохранено"));
        co_return;
    }
    // The page stays open after a tag problem so that another can be tried. Name and description
    // are already saved by then and are sent again with the next attempt.
    if (_saveButton) setAdminFaded(_saveButton, false);
    if (*tagResult == "taken"_L1) _state.showToast(l10n::tr("Тег уже занят"));
    else if (*tagResult == "invalid"_L1) _state.showToast(l10n::tr("Недопустимый тег"));
    else _state.showToast(l10n::tr("Не удалось сохранить"));
}

// Works apart from _save(): picks an image, lets the user crop it and sends the result without
// waiting for the save button or setting the busy flag.
QCoro::Task<> EditInfoView::_pickAvatar() {
    QPointer self(this);
    const std::optional<QByteArray> bytes = co_await pickStillBytes(this);
    // Ends quietly when there is nothing to crop, or when the page was destroyed or left while the
    // user was choosing.
    if (!self || !bytes || bytes->isEmpty() || !_stillShown()) co_return;
    QByteArray picked = *bytes;
    const std::optional<QByteArray> cropped = co_await showPhotoCrop(this, std::move(picked), true, 1.0);
    if (!self || !cropped || cropped->isEmpty()) co_return;
    // Named locals: this compiler destroys a string built inside a co_await expression twice.
    const QString chatId = _chat.id;
    // Read from the cropped bytes, because those are what is sent and their format need not be
    // that of the picked file.
    const QString ext = imageExtFor(*cropped);
    // No member is used after this wait, so the guard needs no further check.
    co_await _state.setChatAvatarPhoto(chatId, *cropped, ext);
}

}  // namespace chatadmin
