// Video detection and opening for the case attachments.

#include "features/moderation/staff_case_media.h"

#include "platform/url_launcher/url_launcher.h"
#include "services/presigned_upload.h"
#include "services/safe_external_uri.h"
#include "util/log.h"

#include <QStringList>

namespace moderation {

bool staffMediaIsVideo(const QString &address) {
    static const QStringList kVideoExtensions{"mp4", "webm", "mov", "mkv", "m4v", "avi", "3gp"};
    const QString path = address.section(u'?', 0, 0);
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0) return false;
    return kVideoExtensions.contains(path.mid(dot + 1).toLower());
}

bool openStaffCaseVideo(const QString &caseId, const QString &address, const QString &base) {
    const QString absolute = base.isEmpty() ? absoluteUploadUrl(address) : absoluteUploadUrl(address, base);
    // "http" at the start passes the upload rule unchanged, so "httpx:" or "http+x:" would too:
    // only a checked web address reaches the launcher.
    const bool opened = platform::UrlLauncher::instance().openExternal(absolute, [](const QString &text) {
        std::optional<QUrl> url = safeExternalUri(text);
        if (url && url->scheme() != u"http" && url->scheme() != u"https") url.reset();
        return url;
    });
    if (!opened) qCWarning(lcView) << "[Desk] case" << caseId << "video address refused";
    return opened;
}

}  // namespace moderation
