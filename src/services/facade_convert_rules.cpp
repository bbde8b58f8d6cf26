/*
 * Passes paths to the global absoluteUploadUrl; without the leading :: the wrapper would call
 * itself.
 */
#include "services/facade_convert_rules.h"

#include "services/grpc_channel.h"
#include "services/presigned_upload.h"

namespace facade_rules {

QString absoluteUploadUrl(const QString &path) { return ::absoluteUploadUrl(path); }

}  // namespace facade_rules
