// Part of Composer: the text field's edits and draft synchronisation, the keys, the image paste,
// mention detection and completion, the sticker strip, the attach button's file pick and the send
// step with its delayed clear (see composer.h).

#include "features/chat/composer/composer.h"

#include "app/desktop_keys.h"
#include "features/chat/composer/composer_metrics.h"
#include "features/chat/composer/input_format_menu.h"
#include "features/chat/composer/mention_suggestions.h"
#include "features/chat/file_intake.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "util/log.h"
#include "util/selectable_editable_text.h"

#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Without the Unicode-properties option \w stays ASCII (letters, digits, underscore), so an at
// sign after a Cyrillic letter still starts a mention, as after a space.
const QRegularExpression &mentionAt() {
    static const QRegularExpression re(QStringLiteral("(?:^|[^\\w@])@([\\w\\x{0400}-\\x{04FF}]{0,32})$"));
    return re;
}

}  // namespace

std::optional<MentionQuery> mentionQueryAt(const QString &text, int caret) {
    if (caret < 0 || caret > text.size()) return std::nullopt;
    // A match ends at the caret and spans at most 34 characters (one before the at sign, the at
    // sign, 32 after it), so the search starts there; "^" still means the start of the text.
    // Most keystrokes have no at sign that near: they skip the expression.
    const int from = std::max(0, caret - 34);
    if (!QStringView(text).mid(from, caret - from).contains(QLatin1Char('@'))) return std::nullopt;
    const QRegularExpressionMatch match = mentionAt().match(QStringView(text).left(caret), from);
    if (!match.hasMatch()) return std::nullopt;
    const QString q = match.captured(1);
    return MentionQuery{q, caret - q.size() - 1, caret};
}

void Composer::_sync() {
    if (_field->text() == _s.openChat.draftText) return;
    const QString draft = _s.openChat.draftText;
    _field->setValue({draft, TextSelection::collapsed(int(draft.size()))});
    // The text the suggestions were found in is gone (a send, another chat, a draft from
    // elsewhere); they come back with the next edit.
    _s.clearMentions();
}

void Composer::_onFieldChanged(const QString &text) {
    if (_sending) {
        if (!text.isEmpty()) _field->setValue({QString(), TextSelection::collapsed(0)});
        _s.setDraft(QString());
        return;
    }
    _s.setDraft(text);
    _detectMention(text);
}

void Composer::_detectMention(const QString &text) {
    const int caret = _field->selection().base;
    if (const std::optional<MentionQuery> found = mentionQueryAt(text, caret)) {
        _s.updateMentionQuery(found->query, found->start, found->end);
        return;
    }
    _s.clearMentions();
}

bool Composer::mentionsOpen() const { return _mode.mode == ComposerMode::writing && !_s.mentionMatches().isEmpty(); }

bool Composer::_handleMentionKey(QKeyEvent &event) {
    if (event.type() != QEvent::KeyPress || !mentionsOpen() || _field->composing()) return false;
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (mods != Qt::NoModifier) return false;
        _mentions->step(event.key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier || event.isAutoRepeat()) return false;
        _onMentionPicked(_mentions->current());
        return true;
    case Qt::Key_Escape:
        if (mods != Qt::NoModifier) return false;
        // Closing the list is all this Escape does: the window's Escape chain does not run too.
        if (QWidget *win = window()) DesktopKeys::of(win).consumeEscape(event);
        _s.clearMentions();
        return true;
    default: return false;
    }
}

bool Composer::_handleKey(QKeyEvent &event) {
    if (_handleMentionKey(event)) return true;
    if (event.type() == QEvent::KeyPress && !event.isAutoRepeat()) {
        const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
        if (enter && !(event.modifiers() & Qt::ShiftModifier)) {
            // An Enter that ends an input-method composition commits it and sends nothing.
            if (_field->composing()) return false;
            _sendNow();
            return true;
        }
        if (event.key() == Qt::Key_V && (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            _pasteImage();  // the key goes on, so that a text on the clipboard is pasted too
        }
    }
    const TextChanged onChanged = [this](const QString &text) { _s.setDraft(text); };
    return handleFormatShortcut(event, *_field, onChanged);
}

void Composer::_pasteImage() {
    try {
        const QByteArray bytes = platform::Clipboard::instance().imagePng();
        if (bytes.isEmpty()) return;
        MediaFile file;
        file.name = l10n::tr("Вставленное изображение") + QStringLiteral(".png");
        file.size = bytes.size();
        file.isImage = true;
        file.mime = QStringLiteral("image/png");
        file.bytes = bytes;
        file.kind = QStringLiteral("photo");
        _s.addPendingFiles({file});
    } catch (const std::exception &) {
        qCWarning(lcView) << "clipboard image paste failed";
    }
}

QCoro::Task<> Composer::_pickFilesDirect() {
    _s.closeAttachMenu();
    QPointer<Composer> self(this);
    QList<MediaFile> files;
    if (pickFiles) files = pickFiles(this);
    else files = co_await ::pickFiles(this, false);
    // The picker ran its own event loop and the contents were read on a worker; the window may
    // have closed meanwhile.
    if (!self) co_return;
    if (!files.isEmpty()) _s.addPendingFiles(files);
    // Whatever the picker answered, typing goes on in the field (unless a view with its own input
    // opened for the files; the focus rules then keep the field without the focus).
    _takeFocus();
}

void Composer::_onMentionPicked(int index) {
    const QList<ChatMember> members = _s.mentionMatches();
    if (index < 0 || index >= members.size()) return;
    const auto [text, caret] = _s.applyMention(members[index], _field->text());
    _field->setValue({text, TextSelection::collapsed(int(caret))});
    _s.setDraft(text);
    // A pick by mouse leaves the next keys to the field.
    _field->ensureFocus();
}

void Composer::_onStickerPicked(int index) {
    const QList<CustomSticker> stickers = _stickers->stickers();
    if (index < 0 || index >= stickers.size()) return;
    _s._sendPickedSticker({.custom = stickers[index]});
    _s.setDraft(QString());
    _sync();
}

void Composer::_openFormatMenu(QPoint windowPos) {
    showInputFormatMenu(_field, *_field, windowPos, [this](const QString &text) { _s.setDraft(text); });
}

void Composer::_sendNow() {
    if (_sending) return;
    // The media send preview has no screen of its own yet: while it holds files, Enter sends them
    // with the typed text as their caption.
    if (!_s.mediaSend.previewFiles.isEmpty()) {
        _s.setPreviewCaption(_field->text());
        _s.setDraft(QString());
        QCoro::Task<> sending = _s.sendPreview();  // runs on; the state guards its own steps
        Q_UNUSED(sending);
        _sync();
        return;
    }
    _sending = true;
    const QString sentText = _field->text();
    const QString chatId = _s.openChat.activeChatId;
    // A forward or an edit clears its own way; asked before the send, which ends a forward.
    const bool forwardOrEdit = _s.viewer.forwardMsgs || _s.openChat.editing;
    bool failed = false;
    try {
        _s.setDraft(sentText);
        _s.send();
    } catch (const std::exception &e) {
        failed = true;
        qCWarning(lcView) << "send failed:" << e.what();
    } catch (...) {
        failed = true;
        qCWarning(lcView) << "send failed";
    }
    _sync();
    _sending = false;
    if (failed || !_s.openChat.draftText.isEmpty()) return;
    if (forwardOrEdit || _s.openChat.editing) return;
    _clearText = sentText;
    _clearChat = chatId;
    _clearTimer->start();
}

bool Composer::delayedClearPending() const { return _clearTimer->isActive(); }

void Composer::fireDelayedClear() {
    _clearTimer->stop();
    // Some paths put the sent text back into the field after the send emptied it; clear it once
    // more, but only when nothing else happened since.
    if (_s.openChat.activeChatId != _clearChat || !_s.openChat.draftText.isEmpty() || _field->text() != _clearText)
        return;
    _field->setValue({QString(), TextSelection::collapsed(0)});
}
