// The guild settings screen's section table and shared rows: the field row and the confirm row.

#include "features/guilds/settings/guild_settings_internal.h"

#include "features/guilds/settings/guild_settings_tokens.h"

#include "l10n/l10n.h"
#include "state/guild_perms.h"
#include "state/guild_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_rows.h"
#include "widgets/text_block.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <cmath>

namespace guild_settings_rows {
// The sizes feed both heightForWidth() and _layout(), so changing one moves the measured height
// and the drawn positions together.
inline constexpr double kLabelSize = 12.5;
inline constexpr double kFieldSize = 16.5;
inline constexpr double kErrorSize = 12.5;
inline constexpr double kGap = 4;
inline constexpr double kPrefixGap = 2;
// Horizontal padding is taken from both sides: a 320 wide row leaves 320 - 2 * 16 = 288 for its
// contents.
inline constexpr double kPadX = 16;
inline constexpr double kPadY = 10;
// How long, in milliseconds, a confirm row stays armed after the first tap before it falls back to
// its normal label.
inline constexpr int kArmMs = 3000;
}  // namespace guild_settings_rows

namespace guildsettings {

namespace grs = guild_settings_rows;

// ---- Sections -------------------------------------------------------------------------------

const QList<Section> &allSections() {
    // Icons: dns, shield, block, history.
    static const QList<Section> table = {
        {"overview", "Сервер", "M4 4h16v6H4zM4 14h16v6H4zM8 7h.01M8 17h.01", guildsettingst::kOverviewPlate},
        {"roles", "Роли", "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z", guildsettingst::kRolesPlate},
        {"bans", "Баны", "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM5.6 5.6l12.8 12.8", guildsettingst::kBansPlate},
        {"audit", "Журнал аудита", "M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5M12 7v5l3 3", guildsettingst::kAuditPlate},
    };
    // The table is built once and lives until the program ends, so callers may hold the reference.
    // Its titles stay untranslated; sectionLabel() does the translation on each call, and its ids
    // have to match the ones here.
    return table;
}

// Keeps the table's order and drops the sections the user has no permission for. "roles" has no
// condition, so the result is never empty.
QList<Section> sectionsFor(const GuildState &guilds, const QString &guildId) {
    QList<Section> out;
    for (const Section &s : allSections()) {
        const QLatin1String id(s.id);
        // An id not named in this chain is shown to everyone, so a new restricted section needs
        // its own branch here as well as a table entry.
        const bool shown = id == QLatin1String("overview") ? guilds.canManageGuild(guildId)
                           : id == QLatin1String("bans")   ? guilds.canGuild(guildId, kGuildBanMembers)
                           : id == QLatin1String("audit")  ? guilds.canGuild(guildId, kGuildViewAuditLog)
                                                           : true;
        if (shown) out.append(s);
    }
    return out;
}

// Keeps the current section while it is still offered. If it is gone, for example "bans" after the
// ban permission was lost, desktop falls back to the first section in the list, while other
// layouts get a null string, meaning no section is open.
QString shownSection(const QList<Section> &sections, const QString &current, bool desktop) {
    for (const Section &s : sections) {
        if (current == QLatin1String(s.id)) return current;
    }
    if (desktop && !sections.isEmpty()) return QString::fromLatin1(sections.first().id);
    return {};
}

// Gathers the state the settings screen depends on into one value. Without a snapshot for the
// guild, present stays at its default and only guildList is filled, which tells a missing guild
// from one with empty roles and channels.
GuildKey guildKey(const GuildState &guilds, const QString &guildId) {
    GuildKey key;
    key.guildList = guilds.guildList;
    if (const GuildSnapshot *snap = guilds.snapshots.find(guildId)) {
        key.present = true;
        key.guild = snap->guild;
        key.roles = snap->roles;
        key.channels = snap->channels;
    }
    return key;
}

// Translates at call time rather than in the static table, which would keep the language of its
// first use. An unknown id gives a null string.
QString sectionLabel(const QString &id) {
    if (id == QLatin1String("overview")) return l10n::tr("Сервер");
    if (id == QLatin1String("roles")) return l10n::tr("Роли");
    if (id == QLatin1String("bans")) return l10n::tr("Баны");
    if (id == QLatin1String("audit")) return l10n::tr("Журнал аудита");
    return {};
}

// ---- FieldCommit ------------------------------------------------------------------------------

bool FieldCommit::begin(const QString &text) {
    if (saving || !enabled) return false;
    // Outer whitespace does not count as a change: " Foo " against a stored "Foo" starts no save
    // and clears an earlier error. The comparison alone is trimmed; the save handler receives the
    // text as typed.
    if (text.trimmed() == value.trimmed()) {
        error.reset();
        return false;
    }
    saving = true;
    error.reset();
    return true;
}

// Ends the save begun by begin(); an empty result means success. Returns true when the caller
// should put the stored value back, which happens on failure without focus. With focus the
// rejected text stays so the user can correct it. The stored value is not changed here, only by
// adopt().
bool FieldCommit::finish(std::optional<QString> result, bool focused) {
    saving = false;
    error = std::move(result);
    return error.has_value() && !focused;
}

// Takes a new stored value and returns true when the editor should show it. While the user has
// focus the typed text is left alone, but later commits are compared with the new value.
bool FieldCommit::adopt(const QString &fresh, const QString &text, bool focused) {
    value = fresh;
    return !focused && text != fresh;
}

// ---- FieldRow ---------------------------------------------------------------------------------

FieldRow::FieldRow(TokenSource &tokens, FieldArgs args, QWidget *parent)
    : KitRowBase(parent),
      _tokens(tokens),
      _args(std::move(args)) {
    setObjectName(QStringLiteral("GuildFieldRow"));
    _commit.value = _args.value;
    _commit.enabled = _args.enabled;
    _label = new TextBlock(this);
    _label->setText(_args.label);
    if (!_args.prefix.isEmpty()) {
        _prefix = new TextBlock(this);
        _prefix->setText(_args.prefix);
    }
    QWidget *editor = nullptr;
    // Exactly one of _line and _multi is created, and the other methods pick their branch by
    // testing which pointer is set. A maxLines below 1 counts as 1.
    if (std::max(1, _args.maxLines) == 1) {
        _line = new QLineEdit(_args.value, this);
        _line->setFrame(false);
        _line->setTextMargins(0, 0, 0, 0);
        connect(_line, &QLineEdit::returnPressed, this, [this] { commit(); });
        connect(_line, &QLineEdit::textChanged, this, [this] { _enforceLength(); });
        editor = _line;
    } else {
        _multi = new QPlainTextEdit(_args.value, this);
        _multi->setFrameShape(QFrame::NoFrame);
        _multi->document()->setDocumentMargin(0);
        _multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(_multi, &QPlainTextEdit::textChanged, this, [this] { _enforceLength(); });
        editor = _multi;
    }
    editor->setAttribute(Qt::WA_TranslucentBackground);
    editor->installEventFilter(this);
    _error = new TextBlock(this);
    _error->hide();
    // The label, editor and error block must all exist by now, because _restyle() touches each of
    // them and ends in _layout().
    watchTokens(this, tokens, [this](const ThemeTokens &) { _restyle(); });
    _restyle();
    apply(_args.value, _args.enabled);
}

QWidget *FieldRow::editor() const { return _line ? static_cast<QWidget *>(_line) : _multi; }

QString FieldRow::text() const { return _line ? _line->text() : _multi->toPlainText(); }

void FieldRow::setText(const QString &text) {
    // Rewriting identical text would reset the cursor for nothing.
    if (text == this->text()) return;
    if (_line) {
        _line->setText(text);
    } else {
        _multi->setPlainText(text);
    }
}

bool FieldRow::hasInputFocus() const { return editor()->hasFocus(); }

void FieldRow::apply(const QString &value, bool enabled) {
    _args.value = value;
    _args.enabled = enabled;
    // This has to come before the editor is disabled: Qt takes focus from a disabled widget, the
    // resulting FocusOut calls commit(), and begin() then refuses it because enabled is already
    // false.
    _commit.enabled = enabled;
    if (_commit.adopt(value, text(), hasInputFocus())) setText(value);
    editor()->setEnabled(enabled);
    if (!enabled) {
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(fade);
        }
        fade->setOpacity(0.5);
    } else if (graphicsEffect()) {
        // The widget owns its effect, so passing null also deletes it and restores full opacity.
        setGraphicsEffect(nullptr);
    }
}

// Reached from Enter and from loss of focus. When begin() refuses, the error block is still
// synced, since begin() may just have cleared the error.
void FieldRow::commit() {
    const QString typed = text();
    if (!_commit.begin(typed)) {
        _error->setVisible(_commit.error.has_value());
        _layout();
        return;
    }
    _error->hide();
    _commitAsync(typed);
}

// Takes the text by value because the coroutine outlives the commit() call that started it. With
// no onSave handler the result stays empty and counts as success.
QCoro::Task<> FieldRow::_commitAsync(QString text) {
    QPointer<FieldRow> self(this);
    std::optional<QString> result;
    if (_args.onSave) result = co_await _args.onSave(std::move(text));
    // The row may be destroyed while the save is pending, so no member may be touched after the
    // await until this check passes.
    if (!self) co_return;
    if (_commit.finish(result, hasInputFocus())) setText(_commit.value);
    if (_commit.error) _error->setText(*_commit.error);
    _error->setVisible(_commit.error.has_value());
    _layout();
    updateGeometry();
}

void FieldRow::_enforceLength() {
    // An input-method composition is not part of the text yet: only its committed result counts.
    if (_args.maxLength < 1) return;
    const QString current = text();
    if (current.size() <= _args.maxLength) return;
    const QString cut = current.left(_args.maxLength);
    if (_line) {
        // This fires textChanged and re-enters the method once; the cut text is then within the
        // limit, so the nested call returns early.
        _line->setText(cut);
    } else {
        // Signals are held so the replacement does not re-enter this method. setPlainText() leaves
        // the cursor at the start, so it is moved back to the end for typing to go on.
        QSignalBlocker hold(_multi);
        _multi->setPlainText(cut);
        _multi->moveCursor(QTextCursor::End);
    }
}

bool FieldRow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == editor()) {
        // FocusOut is not consumed: it starts the commit and still goes on to the editor, which
        // needs it for its own focus handling.
        if (event->type() == QEvent::FocusOut) {
            commit();
        } else if (event->type() == QEvent::KeyPress && _multi) {
            // Enter commits the multi-line field too; Shift+Enter breaks the line.
            auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                commit();
                // Returning true swallows the key, so the editor does not also insert a line
                // break.
                return true;
            }
        }
    }
    return KitRowBase::eventFilter(watched, event);
}

void FieldRow::_restyle() {
    const ThemeTokens &t = *_tokens.tokens();
    const QColor soft = guildsettingst::softText(t);
    _label->setStyle(ts(soft, {.size = grs::kLabelSize}));
    if (_prefix) _prefix->setStyle(ts(soft, {.size = grs::kFieldSize}));
    _error->setStyle(ts(QColor::fromRgba(guildsettingst::kError), {.size = grs::kErrorSize}));
    const TextStyle field = ts(t.text, {.size = grs::kFieldSize});
    QPalette palette = editor()->palette();
    palette.setColor(QPalette::Text, t.text);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, t.accent);
    editor()->setPalette(palette);
    editor()->setFont(field.font());
    _layout();
}

// Must add up the same parts as _layout(), or the row is cut off or leaves a gap. With a 15 high
// label and one 20 high text line: 10 + 15 + 4 + 20 + 2 + 10 = 61; a 15 high error adds 4 + 15,
// giving 80.
int FieldRow::heightForWidth(int width) const {
    const int inner = std::max(1, width - int(2 * grs::kPadX));
    const QFontMetricsF metrics(editor()->font());
    const int lines = std::max(1, _args.maxLines);
    double h = grs::kPadY + _label->heightForWidth(inner) + grs::kGap + std::ceil(metrics.lineSpacing() * lines) + 2;
    if (_commit.error) h += grs::kGap + _error->heightForWidth(inner);
    return int(std::ceil(h + grs::kPadY));
}

QSize FieldRow::sizeHint() const { return QSize(320, heightForWidth(320)); }

void FieldRow::resizeEvent(QResizeEvent *) { _layout(); }

void FieldRow::_layout() {
    const int inner = std::max(1, width() - int(2 * grs::kPadX));
    double y = grs::kPadY;
    const int labelH = _label->heightForWidth(inner);
    _label->setGeometry(int(grs::kPadX), int(y), inner, labelH);
    y += labelH + grs::kGap;
    const QFontMetricsF metrics(editor()->font());
    const int fieldH = int(std::ceil(metrics.lineSpacing() * std::max(1, _args.maxLines))) + 2;
    double x = grs::kPadX;
    if (_prefix) {
        const int w = int(std::ceil(QFontMetricsF(_prefix->style().font()).horizontalAdvance(_args.prefix)));
        _prefix->setGeometry(int(x), int(y), w + 1, fieldH);
        x += w + grs::kPrefixGap;
    }
    // The editor gets what the prefix leaves over. In a 320 wide row with a 10 wide prefix, x is
    // 16 + 10 + 2 = 28 and the width is 16 + 288 - 28 = 276.
    editor()->setGeometry(int(x), int(y), std::max(1, int(grs::kPadX + inner - x)), fieldH);
    y += fieldH;
    if (_commit.error) {
        y += grs::kGap;
        _error->setGeometry(int(grs::kPadX), int(y), inner, _error->heightForWidth(inner));
    }
}

// ---- ConfirmRow -------------------------------------------------------------------------------

ConfirmRow::ConfirmRow(TokenSource &tokens, QString label, QString confirmLabel, std::function<void()> onConfirm,
                       QWidget *parent)
    : KitRowBase(parent),
      _label(std::move(label)),
      _confirmLabel(std::move(confirmLabel)),
      _onConfirm(std::move(onConfirm)),
      _timer(this) {
    setObjectName(QStringLiteral("GuildConfirmRow"));
    _timer.setSingleShot(true);
    _timer.setInterval(grs::kArmMs);
    connect(&_timer, &QTimer::timeout, this, [this] { expire(); });
    _row = new KitRow(
        tokens, {.title = _label, .onTap = [this] { tap(); }, .titleColor = QColor::fromRgba(guildsettingst::kError)},
        this);
}

// The first tap arms the row and swaps in the confirm label; a second tap before the timer runs
// out confirms. After that the row is disarmed, so the next tap starts over.
void ConfirmRow::tap() {
    if (!_armed) {
        _armed = true;
        _timer.start();
        _row->setTitle(_confirmLabel);
        return;
    }
    _timer.stop();
    _armed = false;
    _row->setTitle(_label);
    // The callback runs last, after the timer, flag and label are reset, so it finds the row back
    // in its resting state.
    if (_onConfirm) _onConfirm();
}

// Disarms without confirming. Stopping the timer matters when this is called before the timeout,
// and is harmless on an idle row.
void ConfirmRow::expire() {
    _timer.stop();
    _armed = false;
    _row->setTitle(_label);
}

// Measurements are passed through from the inner row, which resizeEvent() stretches over the whole
// widget, so both always agree on height and divider position.
double ConfirmRow::dividerInset() const { return _row->dividerInset(); }
int ConfirmRow::heightForWidth(int width) const { return _row->heightForWidth(width); }
QSize ConfirmRow::sizeHint() const { return _row->sizeHint(); }
void ConfirmRow::resizeEvent(QResizeEvent *) { _row->setGeometry(rect()); }

}  // namespace guildsettings
