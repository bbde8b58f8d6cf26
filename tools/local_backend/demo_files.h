#pragma once
// The files that the demo histories attach to their older messages (a quarterly report, an
// estimate, a trip plan, a shopping list, meeting minutes): each has an address of its own under
// "/media/demo_file_" that the web half serves, so that every file a demo chat shows opens.

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace local_backend {

struct DemoFile {
    const char *path;  // under "/media/demo_file_"
    const char *name;  // the name the message shows
    const char *mime;
};

inline constexpr DemoFile kDemoReport{"/media/demo_file_report.pdf", "Отчёт за квартал.pdf", "application/pdf"};
inline constexpr DemoFile kDemoEstimate{"/media/demo_file_estimate.csv", "Смета.csv", "text/csv"};
inline constexpr DemoFile kDemoTrip{"/media/demo_file_trip.pdf", "План поездки.pdf", "application/pdf"};
inline constexpr DemoFile kDemoShopping{"/media/demo_file_shopping.txt", "Список покупок.txt", "text/plain"};
inline constexpr DemoFile kDemoMinutes{"/media/demo_file_minutes.pdf", "Протокол.pdf", "application/pdf"};

/// The bytes and content type of one of the files above, or none for any other path.
std::optional<std::pair<QByteArray, QByteArray>> demoFile(const QString &path);
/// The size of a file above in bytes (0 for any other).
qint64 demoFileSize(const DemoFile &file);

}  // namespace local_backend
