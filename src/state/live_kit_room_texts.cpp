// The user texts of call failures and microphone failures, and the identity's user id.

#include "state/live_kit_room.h"

#include "l10n/l10n.h"
#include "services/rpc_error.h"

namespace live_kit_room_texts {

// One status code can stand for several refusals, so the switch picks the group by code and then
// looks for English fragments in the lowercased message. The tests inside a case run in order and
// the first hit wins, so a message holding both "block" and "disabled" gets the text about the
// user, not the one about the group.
QString rpcText(const RpcError &error) {
    const QString message = error.message.toLower();
    switch (error.code) {
    case RpcCode::NotFound: return l10n::tr("Звонок уже завершён");
    case RpcCode::PermissionDenied:
        if (message.contains(QLatin1String("accept call")) || message.contains(QLatin1String("does not accept")))
            return l10n::tr("Пользователь не принимает звонки");
        if (message.contains(QLatin1String("block"))) return l10n::tr("Вы не можете позвонить этому пользователю");
        if (message.contains(QLatin1String("calls are disabled")) || message.contains(QLatin1String("disabled")))
            return l10n::tr("Звонки отключены в этой группе");
        return l10n::tr("Звонок недоступен");
    case RpcCode::ResourceExhausted:
        // A message with "full" in it means the call has no seats left; any other exhausted
        // resource is read as too many attempts.
        if (message.contains(QLatin1String("full"))) return l10n::tr("В звонке нет мест");
        return l10n::tr("Слишком много попыток. Попробуйте позже");
    case RpcCode::FailedPrecondition:
        // The lowering covers Cyrillic too, so "Обновите приложение" from the server matches here.
        // Without that word the case ends like NotFound, as a call that is over.
        if (message.contains(QStringLiteral("обновите"))) return l10n::tr("Обновите приложение, чтобы звонить");
        return l10n::tr("Звонок уже завершён");
    case RpcCode::Unavailable: return l10n::tr("Нет связи с сервером. Проверьте соединение");
    case RpcCode::Unauthenticated: return l10n::tr("Войдите в аккаунт, чтобы звонить");
    default: return l10n::tr("Не удалось начать звонок");
    }
}

// Handles failures that carry no status code, so their wording is the only clue. Text with none of
// the three phrases, empty text included, is reported as a connection problem.
QString otherText(const QString &text) {
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("limit exceeded")) || lower.contains(QLatin1String("quota")) ||
        lower.contains(QLatin1String("contact the project owner")))
        return l10n::tr(
            "Сервер звонков исчерпал лимит минут по тарифу. Звонки не будут работать, пока владелец проекта не продлит "
            "план.");
    return l10n::tr("Не удалось связаться с сервером звонков. Проверьте соединение");
}

}  // namespace live_kit_room_texts

// Cuts at the first '#': "u1#phone" gives "u1", and an identity without '#' is returned whole.
QString LiveKitRoom::userIdOf(const QString &identity) {
    const qsizetype hash = identity.indexOf(QLatin1Char('#'));
    return hash < 0 ? identity : identity.left(hash);
}

// The build check comes first, so when the module is not available even an RpcError gets the text
// about the build. The pointer form of dynamic_cast yields null for other error types, which is
// why rtc is tested before its kind is read.
QString LiveKitRoom::friendlyCallError(const std::exception &error) {
    const auto *rtc = dynamic_cast<const platform::RtcError *>(&error);
    // A stack without the WebRTC plug-in, or a server this build cannot speak to.
    if (!live_kit_room::available() || (rtc && (rtc->kind() == platform::RtcErrorKind::pluginMissing ||
                                                rtc->kind() == platform::RtcErrorKind::unsupportedServer)))
        return l10n::tr(
            "Звонки не работают в этой сборке приложения: не загрузился модуль WebRTC. Обновите приложение.");
    if (const auto *rpc = dynamic_cast<const RpcError *>(&error)) return live_kit_room_texts::rpcText(*rpc);
    return live_kit_room_texts::otherText(QString::fromUtf8(error.what()));
}

// An exception_ptr can only be examined by throwing it again, so the stored failure is rethrown
// and caught by reference, which keeps its real type for the casts in the other overload.
QString LiveKitRoom::friendlyCallError(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return friendlyCallError(failure);
    } catch (...) {}
    // Reached for a null pointer and for thrown values that are not std::exception. "unknown"
    // holds no quota phrase, so the result is the connection text, or the build text when the
    // module is not available.
    return friendlyCallError(std::runtime_error("unknown"));
}

// Matches browser error names with case kept, unlike the call texts above. The first hit decides:
// "NotAllowedError: Permission denied" ends at the first test, and text that fits none gets the
// general sentence.
QString LiveKitRoom::_describeMediaError(const QString &error) {
    if (error.contains(QLatin1String("NotAllowedError")) || error.contains(QLatin1String("Permission")))
        return l10n::tr("Нет доступа к микрофону. Разрешите его в браузере и нажмите «Включить микрофон».");
    if (error.contains(QLatin1String("NotFoundError")) || error.contains(QLatin1String("Requested device not found")))
        return l10n::tr("Микрофон не найден. Подключите его и нажмите «Включить микрофон».");
    if (error.contains(QLatin1String("NotReadableError")) || error.contains(QLatin1String("TrackStartError")))
        return l10n::tr("Микрофон занят другим приложением.");
    return l10n::tr("Не удалось включить микрофон.");
}
