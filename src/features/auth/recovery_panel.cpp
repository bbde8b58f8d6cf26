/*
 * Runs the history recovery page as a set of steps. sub() derives the step from the facade's
 * recovery stage and the panel's own optional fields, and refresh() rebuilds the content only when
 * a snapshot of what is shown has changed. Most buttons go through _start and _run, which let one
 * operation run at a time; the operation changes fields, and the refresh() that ends _run turns
 * them into the next step. After a wait the panel may be gone or belong to a past session, so
 * operations check self and then current() before they touch members.
 */
#include "features/auth/recovery_panel.h"

#include "features/auth/history_recovery_metrics.h"
#include "features/auth/qr_code.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/fixed_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace m = recovery_metrics;

namespace {

// Shown when an operation throws. A plain refusal sets a message of its own inside the operation
// instead.
const char *const kGeneralFailure = "Не удалось выполнить операцию. Проверьте данные и попробуйте снова.";
const char *const kCopyPath = "M9 9h11v11H9z M5 15H4V4h11v1";

// A live region: screen readers announce the new text.
void announce(QLabel *label) {
    // The name is set even with no screen reader running, so one started later still finds the
    // text; only the event is skipped.
    label->setAccessibleName(label->text());
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QFont monospace(int size, bool bold) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

QIcon copyIcon(const QColor &color) {
    QPixmap pixmap(m::kCopyIcon * 2, m::kCopyIcon * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SvgIcon::paint(painter, QRectF(pixmap.rect()), SvgIconArgs{.path = QString::fromLatin1(kCopyPath), .color = color});
    // Set after the drawing: the path is laid out in the pixmap's full pixel rectangle, and a
    // ratio of 2 set earlier would scale the painter and push the icon past the edges.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// The code as a white square picture with its margin.
QPixmap qrPicture(const QString &text) {
    const int side = m::kQrSide + 2 * m::kQrMargin;
    QPixmap picture(side, side);
    picture.fill(m::kQrPaper);
    const QImage code = signin::renderQr(text, m::kQrSide);
    // A text that cannot be encoded leaves blank paper of the same size, so the layout around it
    // does not move.
    if (!code.isNull()) {
        QPainter painter(&picture);
        painter.drawImage(QRect(m::kQrMargin, m::kQrMargin, m::kQrSide, m::kQrSide), code);
    }
    return picture;
}

}  // namespace

// Remembers the user, the token and the facade of this moment. current() compares the live state
// with them later, which is how a change of session is noticed.
RecoveryPanel::RecoveryPanel(AppState &state, TolvarVaultCalls &facade, QString userId, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _facade(&facade),
      _userId(std::move(userId)),
      _token(state.auth().token) {
    setObjectName(QStringLiteral("RecoveryPanel"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    // The column's order matters: the notice stays at index 0, _rebuild puts the step's content at
    // index 1, and the message and progress bar follow below.
    _fullNotice = new QLabel(this);
    _fullNotice->setObjectName(QStringLiteral("vaultFullNotice"));
    _fullNotice->setWordWrap(true);
    _column->addWidget(_fullNotice);

    _messageGap = new QWidget(this);
    _messageGap->setFixedHeight(m::kMessageGap);
    _messageLabel = new QLabel(this);
    _messageLabel->setObjectName(QStringLiteral("recoveryMessage"));
    _messageLabel->setWordWrap(true);
    _progress = new QProgressBar(this);
    _progress->setObjectName(QStringLiteral("recoveryProgress"));
    _progress->setRange(0, 0);  // indeterminate
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);

    _column->addWidget(_messageGap);
    _column->addWidget(_messageLabel);
    _column->addWidget(_progress);
    _column->addStretch(1);

    // One field serves all steps that ask for text. It belongs to no layout yet; _inputField
    // places it in the step being built.
    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("recoveryInput"));
    _input->setMaxLength(m::kMaxInput);
    _input->hide();

    // Comes last because the first build already uses the notice, the message label, the progress
    // bar and the field.
    refresh();
}

RecoveryPanel::~RecoveryPanel() {
    // A pending request of this device never outlives the page.
    if (static_cast<TolvarVaultCalls *>(_state.service) == _facade) _facade->cancelDeviceRequest();
}

// Whether the page is still open for the same user, token and service as at construction.
// Operations ask this after a wait and drop their result when the answer is no.
bool RecoveryPanel::current() const {
    return _mounted && _state.screens.settingsOpen &&
           _state.screens.settingsSection == QLatin1String("historyRecovery") && _state.myUserId() == _userId &&
           _state.auth().token == _token && static_cast<TolvarVaultCalls *>(_state.service) == _facade;
}

// The order of the tests decides the step. In setup a saved code wins over a merely created one,
// so clearing _codeSaved alone leads back to the code. In the ready stage an approval wins over
// the request it answers. A request counts only when both its text and its parsed form are
// present.
RecoveryPanel::Sub RecoveryPanel::sub() const {
    switch (_facade->recoveryStage()) {
    case RecoveryStage::setup:
        if (_codeSaved) return Sub::setupConfirm;
        return _recoveryCode ? Sub::setupShowCode : Sub::setupCreate;
    case RecoveryStage::legacyPassword: return Sub::legacy;
    case RecoveryStage::locked: return _requestToken && _request ? Sub::lockedRequest : Sub::lockedCode;
    case RecoveryStage::ready:
        if (_approvalToken) return Sub::readyApproval;
        return _requestToken && _request ? Sub::readyRequest : Sub::readyPaste;
    // There is no default label, so a compiler that checks enum switches can point here when a
    // stage is added.
    case RecoveryStage::unavailable: break;
    }
    return Sub::unavailable;
}

// The snapshot that refresh() compares. The legacy counts are zero outside their stage, so they
// cause no rebuild there, and a new theme is noticed by the address of its token object. Whatever
// else a step displays does not trigger a rebuild when it changes, so a new kind of displayed
// value needs a field here.
RecoveryPanel::Shown RecoveryPanel::_shown() const {
    const bool legacy = _facade->recoveryStage() == RecoveryStage::legacyPassword;
    return Shown{.sub = sub(),
                 .vaultFull = _facade->vaultFull(),
                 .legacyOpened = legacy ? _facade->legacyOpenedRecords() : 0,
                 .legacyTotal = legacy ? _facade->legacyTotalRecords() : 0,
                 .tokens = _state.tokens().get()};
}

// Can be called after any change of state: with an equal snapshot only the busy look is applied.
// That part must also follow a rebuild, because new buttons start out enabled.
void RecoveryPanel::refresh() {
    const Shown shown = _shown();
    if (_built != shown) {
        _built = shown;
        _rebuild();
    }
    _applyBusy();
}

// No text hides both the label and the gap above it. The argument is a copy, which is why _rebuild
// can pass _message itself.
void RecoveryPanel::_setMessage(std::optional<QString> text) {
    _message = std::move(text);
    _messageLabel->setText(_message.value_or(QString()));
    _messageLabel->setVisible(_message.has_value());
    _messageGap->setVisible(_message.has_value());
    if (_message) announce(_messageLabel);
}

void RecoveryPanel::_applyBusy() {
    for (const QPointer<QWidget> &control : _controls)
        if (control) control->setEnabled(!_busy);
    // Handled apart from _controls, since that list is emptied on every rebuild while the field
    // lives on.
    _input->setEnabled(!_busy);
    _progress->setVisible(_busy);
}

// ---- Building ------------------------------------------------------------------------------------

void RecoveryPanel::_rebuild() {
    // The palette carries colours the sheet below does not name, such as those of the selection
    // and the placeholder.
    const ThemeTokens &t = *_state.tokens();
    QPalette palette = this->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, t.text);
    palette.setColor(QPalette::Base, t.fieldBg);
    palette.setColor(QPalette::Button, t.fieldBg);
    palette.setColor(QPalette::Highlight, t.accent);
    palette.setColor(QPalette::HighlightedText, t.accentText);
    palette.setColor(QPalette::PlaceholderText, t.dim);
    setPalette(palette);
    QString sheet = QStringLiteral(
        "QLabel{color:$text; font-size:$sizepx;}"
        "QLineEdit{color:$text; background:$field; border:1px solid $border; border-radius:$fieldRadiuspx;"
        " padding:8px; font-size:$sizepx; lineedit-password-character:8226;}"
        "QLineEdit:focus{border:2px solid $accent;}"
        "QPushButton[role=\"main\"]{background:$accent; color:$onAccent; border:1px solid $accent; "
        "border-radius:$buttonRadiuspx;"
        " padding:9px 20px; font-size:$sizepx; font-weight:600;}"
        "QPushButton[role=\"main\"]:disabled{background:$soft; border-color:$soft; color:$faint;}"
        "QPushButton[role=\"text\"]{background:transparent; color:$accent; border:none; padding:8px 12px;"
        " font-size:$sizepx; font-weight:600;}"
        "QPushButton[role=\"text\"]:disabled{color:$faint;}"
        "QProgressBar{background:$soft; border:none;} QProgressBar::chunk{background:$accent;}");
    const auto css = [](const QColor &c) {
        // Alpha is written as 0 to 255, which Qt style sheets accept: half-transparent black
        // becomes rgba(0,0,0,128).
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    // $fieldRadius has to be replaced before $field, which is its prefix. The other way round
    // "$fieldRadiuspx" would turn into a colour followed by "Radiuspx"; in this order a radius of
    // 10 gives "10px".
    sheet.replace(QLatin1String("$fieldRadius"), QString::number(m::kFieldRadius))
        .replace(QLatin1String("$buttonRadius"), QString::number(m::kButtonRadius))
        .replace(QLatin1String("$text"), css(t.text))
        .replace(QLatin1String("$field"), css(t.fieldBg))
        .replace(QLatin1String("$border"), css(t.border))
        .replace(QLatin1String("$accent"), css(t.accent))
        .replace(QLatin1String("$onAccent"), css(fixed::kOnColor))
        .replace(QLatin1String("$soft"), css(t.accentSoft))
        .replace(QLatin1String("$faint"), css(t.faint))
        .replace(QLatin1String("$size"), QString::number(m::kBodySize));
    setStyleSheet(sheet);

    // The shared field survives every rebuild with its text.
    _column->removeWidget(_input);
    // The last step may have made the field a child of _content. It must be moved back before that
    // widget is deleted, or it would be destroyed along with it.
    _input->setParent(this);
    _input->hide();
    if (_content) {
        _column->removeWidget(_content);
        // The old content lives on until the event loop deletes it, so it is hidden and taken out
        // of the column to keep it from showing beside the new one.
        _content->hide();
        _content->deleteLater();  // a button of it may be emitting right now
    }
    _controls.clear();

    _fullNotice->setVisible(_built->vaultFull);
    if (_built->vaultFull) {
        _fullNotice->setText(
            l10n::tr("Облачная копия заполнена. Последние сообщения пока доступны только на "
                     "устройствах, которые их сохранили."));
        // Runs on each rebuild while the copy is full, so a screen reader hears the notice again
        // when the step changes.
        announce(_fullNotice);
    }

    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("recoveryContent"));
    _contentColumn = new QVBoxLayout(_content);
    _contentColumn->setContentsMargins(0, 0, 0, 0);
    _contentColumn->setSpacing(0);
    // Index 1 is the place right after the notice, above the message and the progress bar.
    _column->insertWidget(1, _content);

    switch (_built->sub) {
    case Sub::setupCreate:
        _text(
            "Сохраните код в менеджере паролей или запишите его. Он позволит открыть историю, даже если все "
            "доверенные устройства потеряны.");
        // The press hands over a function, not a started task. If _run refuses because another
        // operation is busy, _createCode is never called.
        _action("Создать код восстановления", [this] { _start([this] { return _createCode(); }); });
        break;
    case Sub::setupShowCode: {
        _text(
            "Сохраните код в менеджере паролей или запишите его. Он позволит открыть историю, даже если все "
            "доверенные устройства потеряны.");
        auto *code = new QLabel(_recoveryCode.value_or(QString()));
        code->setObjectName(QStringLiteral("recoveryCode"));
        code->setFont(monospace(m::kCodeSize, false));
        // The panel's sheet sets a font size for every QLabel, and sheet rules win over setFont.
        // The label therefore repeats family and size in a sheet of its own.
        code->setStyleSheet(
            QStringLiteral("font-family:'%1'; font-size:%2px;").arg(code->font().family()).arg(m::kCodeSize));
        code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        code->setWordWrap(true);
        _add(code);
        _action("Я сохранил код", [this] {
            // With _codeSaved set, sub() moves from showing the code to confirming it. The shared
            // field is emptied first so the user starts from a blank one.
            _codeSaved = true;
            _input->clear();
            refresh();
        });
        break;
    }
    case Sub::setupConfirm:
        _text("Введите сохранённый код полностью. После проверки приложение защитит им облачную историю.");
        _inputField("Код восстановления", true);
        _action("Подтвердить сохранённый код", [this] {
            _start([this] {
                return _unlock(
                    Unlock::confirm,
                    QStringLiteral("Не удалось подтвердить код и сохранить копию. Проверьте код и подключение."));
            });
        });
        // The way back keeps _recoveryCode, so the same code appears again. This handler does not
        // pass through _run and has to clear an old failure message itself.
        _secondary("Показать код ещё раз", [this] {
            _input->clear();
            _codeSaved = false;
            _setMessage(std::nullopt);
            refresh();
        });
        break;
    case Sub::legacy:
        _text(
            "Откройте прежнюю копию паролем, с которым она была создана. Затем вы получите отдельный код "
            "восстановления.");
        // Shown once some records have been opened. With 40 of 100 read the line contains "40 /
        // 100"; another password that opens more changes the snapshot, so the line is rebuilt and
        // announced anew.
        if (_built->legacyOpened > 0) {
            auto *progress =
                new QLabel(l10n::tr("Прочитано записей") + QLatin1Char(' ') + QString::number(_built->legacyOpened) +
                           QStringLiteral(" / ") + QString::number(_built->legacyTotal) + QStringLiteral(". ") +
                           l10n::tr("Для остальных записей попробуйте другой прежний пароль."));
            progress->setObjectName(QStringLiteral("legacyProgress"));
            progress->setWordWrap(true);
            _add(progress);
            announce(progress);
        }
        _inputField("Пароль прежней копии", true);
        _action("Открыть прежнюю копию", [this] { _start([this] { return _openLegacy(); }); });
        break;
    case Sub::lockedCode:
        _text("Введите сохранённый код или подтвердите это устройство с другого, на котором история уже доступна.");
        _inputField("Код восстановления", true);
        _action("Восстановить по коду", [this] {
            _start([this] {
                return _unlock(Unlock::code, QStringLiteral("Не удалось открыть копию. Проверьте код и подключение."));
            });
        });
        _secondary("Через доверенное устройство", [this] { _start([this] { return _makeRequest(); }); });
        break;
    case Sub::lockedRequest:
        _text(
            "На доверенном устройстве откройте Настройки → Приватность → Восстановление переписки. Отсканируйте "
            "запрос прямо с этого экрана или передайте его по доверенному каналу. Сверьте отпечаток на двух "
            "экранах.");
        // Both optionals can be dereferenced because sub() returns this step only when they are
        // set. The approval and request steps of the ready stage rely on the same rule.
        _shareToken(*_requestToken, QStringLiteral("Скопировать запрос"));
        _fingerprint(*_request);
        // Pairing texts are typed visibly, unlike the code and the password, which are masked.
        _inputField("Ответ доверенного устройства", false);
        _action("Принять подтверждение", [this] { _start([this] { return _acceptApproval(); }); });
        _secondary("Отменить запрос", [this] { _backFromRequest(); });
        break;
    case Sub::readyApproval:
        _text("Отсканируйте ответ новым устройством прямо с этого экрана или передайте его по доверенному каналу.");
        _shareToken(*_approvalToken, QStringLiteral("Скопировать подтверждение"));
        break;
    case Sub::readyPaste:
        _text(
            "Это устройство может передать доступ к истории. Вставьте или отсканируйте запрос с вашего нового "
            "устройства.");
        _inputField("Запрос нового устройства", false);
        _action("Проверить запрос", [this] { _start([this] { return _readRequest(); }); });
        break;
    case Sub::readyRequest:
        _text("Сравните отпечаток с экраном вашего нового устройства. Подтверждение откроет ему историю переписки.");
        _fingerprint(*_request);
        _action("Отпечатки совпадают. Подтвердить", [this] { _start([this] { return _approve(); }); });
        _secondary("Отклонить запрос", [this] { _backFromRequest(); });
        break;
    case Sub::unavailable:
        _text(
            "Защищённая копия сейчас недоступна. Проверьте подключение и версию сервера, затем попробуйте снова "
            "в основном окне.");
        // The task comes straight from the facade and sets no field here. If it changes the stage,
        // the refresh at the end of _run shows the matching step.
        _action("Проверить снова", [this] { _start([this] { return _facade->publishE2eeKeys(); }); });
        break;
    }
    // The message outlives the rebuild, so a failure set just before a change of step is still
    // displayed, and announced, beside the new content.
    _setMessage(_message);
}

// Adds the widget under a fixed gap, the first one included, and makes _content its parent.
// Everything added is thus deleted with the step, except the shared field, which _rebuild takes
// back.
void RecoveryPanel::_add(QWidget *widget) {
    auto *gap = new QWidget(_content);
    gap->setFixedHeight(m::kGap);
    _contentColumn->addWidget(gap);
    widget->setParent(_content);
    _contentColumn->addWidget(widget);
}

// The Russian text is itself the lookup key for the translation, so callers pass it untranslated.
QLabel *RecoveryPanel::_text(const QString &source) {
    auto *label = new QLabel(l10n::tr(source));
    label->setWordWrap(true);
    _add(label);
    return label;
}

QPushButton *RecoveryPanel::_action(const QString &label, std::function<void()> onPress) {
    auto *button = new QPushButton(l10n::tr(label));
    button->setProperty("role", QStringLiteral("main"));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, this, std::move(onPress));
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(button);
    // The stretch keeps the button at its natural width instead of letting it fill the row.
    line->addStretch(1);
    _add(row);
    // Being in this list is what disables the button while an operation runs.
    _controls.append(button);
    return button;
}

QPushButton *RecoveryPanel::_secondary(const QString &label, std::function<void()> onPress) {
    QPushButton *button = _action(label, std::move(onPress));
    // The role is changed before the button is first shown. Once a widget has been polished, a new
    // property value would not restyle it without another polish.
    button->setProperty("role", QStringLiteral("text"));
    return button;
}

// Fits the one shared field to the step, so a step can contain only one input. Echo mode and hints
// are set each time because the previous step may have left the other kind.
void RecoveryPanel::_inputField(const QString &label, bool secret) {
    const QString text = l10n::tr(label);
    _input->setPlaceholderText(text);
    _input->setAccessibleName(text);
    _input->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    // No prediction, capitals or learning of what is typed; a secret is sensitive as well.
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin;
    if (secret) hints |= Qt::ImhSensitiveData | Qt::ImhHiddenText;
    _input->setInputMethodHints(hints);
    _add(_input);
    // _rebuild hid the field explicitly, and a layout does not show such a widget by itself.
    _input->show();
}

// Offers the same text two ways: as a picture to scan and through a copy button.
void RecoveryPanel::_shareToken(const QString &text, const QString &label) {
    auto *code = new QLabel;
    code->setObjectName(QStringLiteral("recoveryQr"));
    code->setPixmap(qrPicture(text));
    code->setAlignment(Qt::AlignCenter);
    code->setAccessibleName(l10n::tr(label));
    _add(code);
    auto *copy = new QPushButton(l10n::tr(label));
    copy->setObjectName(QStringLiteral("recoveryCopy"));
    copy->setProperty("role", QStringLiteral("text"));
    copy->setIcon(copyIcon(_state.tokens()->accent));
    copy->setCursor(Qt::PointingHandCursor);
    // The press needs its own copy: the argument refers into _requestToken or _approvalToken,
    // which _backFromRequest resets.
    const QString token = text;
    QObject::connect(copy, &QPushButton::clicked, this,
                     [this, token] { _start([this, token] { return _copy(token); }); });
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(copy);
    line->addStretch(1);
    _add(row);
    _controls.append(copy);
}

// Shows the request's fingerprint for comparison by eye, with the time at which it expires.
void RecoveryPanel::_fingerprint(const VaultPairingRequest &request) {
    _text("Отпечаток запроса");
    auto *print = new QLabel(request.fingerprint());
    print->setObjectName(QStringLiteral("requestFingerprint"));
    print->setFont(monospace(m::kBodySize + 2, true));
    print->setStyleSheet(QStringLiteral("font-family:'%1'; font-size:%2px; font-weight:700;")
                             .arg(print->font().family())
                             .arg(m::kBodySize + 2));
    print->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _add(print);
    // Only the local time of day is shown, without the date: an expiry at 12:30 UTC reads as 15:30
    // at UTC+3 in a 24-hour locale.
    const QString until = QLocale().toString(request.expiresAt.toLocalTime().time(), QLocale::ShortFormat);
    auto *expiry = new QLabel(l10n::tr("Действует до") + QLatin1Char(' ') + until);
    expiry->setObjectName(QStringLiteral("requestExpiry"));
    _add(expiry);
}

// ---- Operations ----------------------------------------------------------------------------------

void RecoveryPanel::_start(std::function<QCoro::Task<>()> operation) { _run(std::move(operation)); }

// Wraps every operation: refuses a second one, shows the busy state, catches what is thrown and
// refreshes. The function is taken by value so that it lives in the coroutine's frame, even if the
// button that supplied it is deleted during the wait.
QCoro::Task<> RecoveryPanel::_run(std::function<QCoro::Task<>()> operation) {
    if (_busy) co_return;
    QPointer<RecoveryPanel> self(this);
    _busy = true;
    // An old message goes away only here, at the start, so one set by the operation is still there
    // when it ends.
    _setMessage(std::nullopt);
    // Disables the controls and shows the progress bar before the operation begins.
    refresh();
    bool failed = false;
    try {
        co_await operation();
    } catch (...) {
        failed = true;
    }
    // self is tested first because current() reads members. A panel that is no longer current
    // stays busy, so its controls start nothing more.
    if (!self || !current()) co_return;
    if (failed) _setMessage(l10n::tr(QString::fromUtf8(kGeneralFailure)));
    // Must be reset before refresh(), which reads it to enable the controls again.
    _busy = false;
    refresh();
}

QCoro::Task<> RecoveryPanel::_createCode() {
    QPointer<RecoveryPanel> self(this);
    const QString code = co_await _facade->prepareRecoveryCode();
    if (!self || !current()) co_return;
    // Storing the code is enough: the refresh in _run then finds the step that displays it.
    _recoveryCode = code;
}

// Shared by the confirming and the recovering step, which differ in the facade call and the
// failure text. That text is taken by value because it is used after the wait.
QCoro::Task<> RecoveryPanel::_unlock(Unlock kind, QString failure) {
    QPointer<RecoveryPanel> self(this);
    // Surrounding spaces and letter case do not matter: " ab12 " is sent as "AB12".
    const QString code = _input->text().trimmed().toUpper();
    bool opened = false;
    if (kind == Unlock::confirm) opened = co_await _facade->confirmRecoveryCode(code);
    else opened = co_await _facade->unlockWithRecoveryCode(code);
    if (!self || !current()) co_return;
    if (!opened) {
        // The field keeps its text here, so a mistyped code can be corrected rather than entered
        // again.
        _setMessage(l10n::tr(failure));
        co_return;
    }
    _input->clear();
    _leaveWhenReady();
}

QCoro::Task<> RecoveryPanel::_openLegacy() {
    QPointer<RecoveryPanel> self(this);
    const QString password = _input->text();  // exactly as typed: spaces are part of a password
    const bool opened = co_await _facade->unlockE2eeBackup(password);
    if (!self || !current()) co_return;
    // After a success the closing refresh picks up whatever changed, be it the stage or the count
    // of opened records.
    if (opened) _input->clear();
    else _setMessage(l10n::tr("Не удалось открыть прежнюю копию. Проверьте пароль."));
}

QCoro::Task<> RecoveryPanel::_makeRequest() {
    QPointer<RecoveryPanel> self(this);
    const QString text = co_await _facade->makeDeviceRequest();
    if (!self || !current()) co_return;
    _request = VaultPairingRequest::parse(text, _userId, _clock);
    _requestToken = text;
    // The same field is about to take the other device's answer, so an attempted code must not
    // remain in it.
    _input->clear();
}

QCoro::Task<> RecoveryPanel::_acceptApproval() {
    QPointer<RecoveryPanel> self(this);
    const QString approval = _input->text().trimmed();
    const bool accepted = co_await _facade->acceptDeviceApproval(approval);
    if (!self || !current()) co_return;
    // Acceptance alone is not enough: the stage must also have become ready, otherwise the request
    // is dropped as if refused.
    if (accepted && _facade->recoveryStage() == RecoveryStage::ready) {
        _leaveWhenReady();
        co_return;
    }
    _backFromRequest();
    // Set after _backFromRequest, which clears the message.
    _setMessage(l10n::tr("Подтверждение не принято. Создайте новый запрос."));
}

// Waits for nothing and is a coroutine only to fit _start. If parsing throws, the field has not
// been cleared yet, so the pasted text stays and _run reports the failure.
QCoro::Task<> RecoveryPanel::_readRequest() {
    const QString text = _input->text().trimmed();
    _request = VaultPairingRequest::parse(text, _userId, _clock);
    _requestToken = text;
    _input->clear();
    co_return;
}

QCoro::Task<> RecoveryPanel::_approve() {
    QPointer<RecoveryPanel> self(this);
    // Token and fingerprint are copied before the wait. The fingerprint comes from the same parsed
    // request the page displays, so the facade receives the value the user compared.
    const QString token = _requestToken.value_or(QString());
    const QString fingerprint = _request ? _request->fingerprint() : QString();
    const QString approval = co_await _facade->approveDeviceRequest(token, fingerprint);
    if (!self || !current()) co_return;
    // From here sub() prefers the approval, and the next refresh shows it as a picture to scan.
    _approvalToken = approval;
}

QCoro::Task<> RecoveryPanel::_copy(QString text) {
    platform::Clipboard::instance().setText(text);
    // The clipboard is written in any case, but the toast appears only while the page is current.
    if (current()) _state.showToast(l10n::tr("Скопировано"));
    co_return;
}

// Forgets the request and returns to the first step of the stage: code entry when locked, pasting
// a request when ready. refresh() comes last because sub() reads the fields reset above it.
void RecoveryPanel::_backFromRequest() {
    _facade->cancelDeviceRequest();
    _input->clear();
    _request.reset();
    _requestToken.reset();
    _approvalToken.reset();
    _setMessage(std::nullopt);
    refresh();
}

void RecoveryPanel::_leaveWhenReady() {
    // In any other stage the page stays, and the refresh in _run shows the step that fits.
    if (_facade->recoveryStage() != RecoveryStage::ready) return;
    // The page is left: this panel is taken off it and applies nothing more.
    _state.setSettingsSection(QStringLiteral("privacy"));
}
