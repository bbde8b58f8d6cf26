/*
 * Answers a user's chat message by turning its attached files and pasted SVG code into custom
 * stickers. onUserMessage is the way in and keeps exceptions from its caller; replyRunning does
 * the work, reading the attachments first and then the text. Each sticker goes into the app state
 * under the active pack, and the replies are appended to the same chat: help, failure, or success
 * followed by the stickers and a closing line.
 */
#include "features/stickers/sticker_bot.h"

#include "features/stickers/sticker_file_rules.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/log.h"
#include "util/sticker_text.h"

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Rises by one for every sticker the bot makes, for the life of the process.
qint64 botStickerCounter = 0;

qint64 botNowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// A cheap test for both tags in either letter case, not a parse. The opening tag is matched
// without its bracket so that attributes may follow; a self-closed svg element has no closing tag
// and does not match.
bool holdsSvgMarkup(const QString &text) {
    const QString lower = text.toLower();
    return lower.contains("<svg"_L1) && lower.contains("</svg>"_L1);
}

Message botReply() {
    Message m;
    m.out = false;
    m.time = AppState::nowTime();
    m.date = AppState::nowDate();
    m.timeUnix = AppState::nowUnix();
    return m;
}

void replyRunning(AppState &state, const QString &chatId, const Message &message) {
    const QString text = message.text.value_or(QString()).trimmed();
    // A keyword counts only when nothing is attached: a file captioned "help" is still read as a
    // sticker.
    if (message.media.isEmpty() && StickerBot::_isHelpKeyword(text)) {
        StickerBot::_reply(state, chatId, StickerBot::_helpText());
        return;
    }
    QList<CustomSticker> made;
    bool failed = false;
    for (const MediaFile &file : message.media) {
        const StickerBot::Attachment read = StickerBot::_readAttachment(file);
        // A skipped file leaves the failed flag alone, so a message holding nothing but skipped
        // files gets the help text, not the failure text.
        if (read.outcome == StickerBot::Attachment::Outcome::skipped) continue;
        if (read.outcome == StickerBot::Attachment::Outcome::failed) {
            failed = true;
            continue;
        }
        CustomSticker sticker = StickerBot::_make(state, read.format, read.data);
        // The state gets the sticker before the move below empties it; the copy kept in the list
        // is for the replies.
        state.addCustomSticker(sticker);
        made.append(std::move(sticker));
    }
    if (StickerBot::_looksLikeSvg(text) && text.size() <= sticker_text::kMaxSvgBytes) {
        CustomSticker sticker = StickerBot::_make(state, u"svg"_s, text);
        state.addCustomSticker(sticker);
        made.append(std::move(sticker));
    }
    // Failure is reported only when nothing was made. With three files of which one fails, the
    // user is told that two were added and hears nothing of the third.
    if (made.isEmpty()) {
        StickerBot::_reply(state, chatId, failed ? StickerBot::_failureText() : StickerBot::_helpText());
        return;
    }
    StickerBot::_reply(state, chatId, StickerBot::_successText(int(made.size())));
    for (const CustomSticker &sticker : made) {
        Message m = botReply();
        m.customSticker = sticker;
        state.appendBotMessage(chatId, m);
    }
    // The active pack may not be found, in which case the closing line uses a fixed name.
    const std::optional<StickerPack> pack = state.packById(state.stickerState.activePackId);
    StickerBot::_reply(state, chatId, StickerBot::_closingText(pack ? pack->name : u"Hadrel Chat"_s));
}

}  // namespace

// Stickers and replies already passed to the state before an exception are not taken back; the
// error is only logged.
void StickerBot::onUserMessage(AppState &state, const QString &chatId, const Message &message) {
    try {
        replyRunning(state, chatId, message);
    } catch (const std::exception &e) {
        qCWarning(lcState).noquote() << "[StickerBot] message not handled:" << e.what();
    } catch (...) {
        qCWarning(lcState) << "[StickerBot] message not handled";
    }
}

StickerBot::Attachment StickerBot::_readAttachment(const MediaFile &file) {
    return sticker_files::readBotAttachment(file);
}

// Matches a whole keyword or one followed by a space, in any letter case: "Help me" matches,
// "helpful" and "help!" do not.
bool StickerBot::_isHelpKeyword(const QString &text) {
    static const QStringList keywords = {u"help"_s,   u"/help"_s, u"/start"_s, u"start"_s, u"старт"_s, u"помощь"_s,
                                         u"привет"_s, u"hello"_s, u"hi"_s,     u"как"_s,   u"?"_s};
    const QString lower = text.trimmed().toLower();
    for (const QString &keyword : keywords)
        if (lower == keyword || lower.startsWith(keyword + u' ')) return true;
    return false;
}

bool StickerBot::_looksLikeSvg(const QString &text) { return !text.isEmpty() && holdsSvgMarkup(text); }

// The counter keeps ids apart when two stickers are made within the same microsecond, as in
// st_5000_0 and st_5000_1, and the time separates them from ids of earlier runs, where the counter
// also began at 0.
CustomSticker StickerBot::_make(AppState &state, const QString &format, const QString &data) {
    return CustomSticker{
        .id = "st_"_L1 + QString::number(botNowMicros()) + u'_' + QString::number(botStickerCounter++),
        .format = format,
        .data = data,
        .pack = state.stickerState.activePackId,
    };
}

void StickerBot::_reply(AppState &state, const QString &chatId, const QString &text) {
    Message m = botReply();
    m.text = text;
    state.appendBotMessage(chatId, m);
}

QString StickerBot::_helpText() {
    return l10n::tr("Пришли мне SVG-файл (векторное изображение) или Lottie-анимацию ") +
           u"(.json / .tgs) — и я добавлю его в стикеры, доступные всем в "_s + u"Hadrel Chat"_s + u". 🎨"_s +
           u"\n\n"_s + l10n::tr("Можно прислать сразу несколько файлов или просто вставить SVG-код прямо в сообщение.");
}

// The caller has already returned when nothing was made, so the count is at least 1 here.
QString StickerBot::_successText(int count) {
    if (count == 1) return l10n::tr("Готово! Стикер добавлен и теперь доступен всем. 🎉");
    return u"Готово! Добавлено стикеров: "_s + QString::number(count) + u". Они доступны всем. 🎉"_s;
}

QString StickerBot::_failureText() {
    return l10n::tr(
        "Не получилось разобрать файл — пришли корректный SVG (векторное изображение) или Lottie-анимацию (.json / "
        ".tgs). 🙏");
}

QString StickerBot::_closingText(const QString &packName) {
    return u"Теперь он доступен в наборе «"_s + packName + u"» — открой панель стикеров "_s +
           l10n::tr("в любом чате (значок 😊 рядом с полем ввода) или нажми «Управление». ✨");
}
