/*
 * Keeps who is doing what in each chat and turns it into one line of text. A report adds or
 * updates an entry and starts its single-shot timer; when that fires, _expire drops the entry.
 * Entries and timers sit in two parallel hashes that have to be changed together. Changes are
 * announced under the chat's key, and once disposed, reports and expiries do nothing.
 */
#include "state/typing_state.h"

#include "l10n/l10n.h"

#include <QTimer>

TypingState::TypingState(QObject *parent)
    : KeyedNotifier(parent) {}

TypingState::~TypingState() = default;

void TypingState::record(const QString &chatId, const QString &name, const QString &action) {
    if (isDisposed()) return;
    Entries &entries = _typing[chatId];
    // An existing name keeps its place, so the order in the label does not jump when someone
    // reports again.
    const auto entry = std::find_if(entries.begin(), entries.end(), [&name](const auto &e) { return e.first == name; });
    if (entry == entries.end()) entries.append({name, action});
    else entry->second = action;

    QPointer<QTimer> &slot = _timers[chatId][name];
    // Deleted at once so that the old timer cannot fire any more. Reports at 0 s and 2 s make the
    // entry expire at 5 s.
    if (slot) delete slot.data();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(ttl);
    connect(timer, &QTimer::timeout, this, [this, chatId, name] { _expire(chatId, name); });
    timer->start();
    slot = timer;
    notifyKey({chatId, QString()}, Started);
}

void TypingState::_expire(const QString &chatId, const QString &name) {
    if (isDisposed()) return;
    const auto entries = _typing.find(chatId);
    if (entries != _typing.end()) {
        entries->removeIf([&name](const auto &e) { return e.first == name; });
        if (entries->isEmpty()) _typing.erase(entries);
    }
    const auto timers = _timers.find(chatId);
    if (timers != _timers.end()) {
        // Usually reached from this timer's own timeout signal, so it must not be deleted on the
        // spot. An emptied chat is dropped from both hashes.
        if (QPointer<QTimer> timer = timers->take(name)) timer->deleteLater();
        if (timers->isEmpty()) _timers.erase(timers);
    }
    notifyKey({chatId, QString()}, Stopped);
}

std::optional<QString> TypingState::label(const QString &chatId) const {
    const auto entries = _typing.constFind(chatId);
    if (entries == _typing.constEnd() || entries->isEmpty()) return std::nullopt;
    QStringList names;
    QString action = entries->first().second;
    for (const auto &[name, act] : *entries) {
        names.append(name);
        // With A recording a voice note and B sending a photo the action becomes empty, and _verb
        // falls through to the plural typing verb.
        if (act != action) action.clear();  // mixed actions read as typing
    }
    return names.join(QStringLiteral(", ")) + QLatin1Char(' ') + _verb(action, names.size() > 1);
}

QString TypingState::_verb(const QString &action, bool plural) {
    if (action == QLatin1String("record_voice"))
        return plural ? l10n::tr("записывают голосовое...") : l10n::tr("записывает голосовое...");
    if (action == QLatin1String("record_video"))
        return plural ? l10n::tr("записывают видео...") : l10n::tr("записывает видео...");
    if (action == QLatin1String("upload_photo"))
        return plural ? l10n::tr("отправляют фото...") : l10n::tr("отправляет фото...");
    if (action == QLatin1String("upload_video"))
        return plural ? l10n::tr("отправляют видео...") : l10n::tr("отправляет видео...");
    if (action == QLatin1String("upload_audio"))
        return plural ? l10n::tr("отправляют аудио...") : l10n::tr("отправляет аудио...");
    if (action == QLatin1String("upload_document"))
        return plural ? l10n::tr("отправляют файл...") : l10n::tr("отправляет файл...");
    if (action == QLatin1String("choose_sticker"))
        return plural ? l10n::tr("выбирают стикер...") : l10n::tr("выбирает стикер...");
    return plural ? l10n::tr("печатают...") : l10n::tr("печатает...");
}

namespace {

template <class Timers>
void cancelAll(Timers &timers) {
    for (auto &byName : timers)
        for (auto &timer : byName)
            if (timer) timer->deleteLater();
    timers.clear();
}

}  // namespace

void TypingState::clear() {
    // deleteLater waits for the event loop; a timer still running until then could expire an entry
    // recorded after the clear.
    for (auto &byName : _timers)
        for (auto &timer : byName)
            if (timer) timer->stop();
    cancelAll(_timers);
    // The keys are copied first and notified last, so listeners already see the empty state.
    const QList<QString> emptied = _typing.keys();
    _typing.clear();
    for (const QString &chatId : emptied) notifyKey({chatId, QString()}, Stopped);
}

void TypingState::dispose() {
    KeyedNotifier::dispose();
    for (auto &byName : _timers)
        for (auto &timer : byName)
            if (timer) timer->stop();
    cancelAll(_timers);
    _typing.clear();
}

QTimer *TypingState::timerFor(const QString &chatId, const QString &name) const {
    return _timers.value(chatId).value(name).data();
}
