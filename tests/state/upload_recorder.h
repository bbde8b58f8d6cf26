#pragma once
// The state's one-shot uploads in tests: each call is recorded in the state's `standInCalls` as
// "uploadBytes:<size>:<ext>" or "uploadFile:<path>|<ext>" and answered from the recorder, so that
// no test reaches a real upload host.

#include "state/app_state.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace upload_testing {

struct UploadAnswers {
    std::optional<QString> bytes{};  // the answer of uploadBytes; none: the upload failed
    std::optional<QString> file{};   // the answer of uploadFile
};

inline QCoro::Task<std::optional<QString>> answerWith(std::optional<QString> answer) { co_return answer; }

/// Installs the recorder on `state`; the answers may change while it is installed.
inline std::shared_ptr<UploadAnswers> recordUploads(AppState &state) {
    auto answers = std::make_shared<UploadAnswers>();
    QPointer<AppState> target(&state);
    state.mediaSend.uploadBytes = [target, answers](QByteArray bytes, QString ext) {
        if (target) target->standInCalls.append(QStringLiteral("uploadBytes:%1:%2").arg(bytes.size()).arg(ext));
        return answerWith(answers->bytes);
    };
    state.mediaSend.uploadFile = [target, answers](QString path, QString ext) {
        if (target) target->standInCalls.append(QStringLiteral("uploadFile:") + path + QLatin1Char('|') + ext);
        return answerWith(answers->file);
    };
    return answers;
}

}  // namespace upload_testing
