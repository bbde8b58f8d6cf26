#pragma once
// Reads the application's assets: the files under assets/ that the build installs into the
// "data" folder next to the program.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class Assets {
public:
    /// The "data" folder: HADREL_DATA_DIR when set, else "data" next to the program.
    static QString dataDir();
    /// Absolute path of an asset given by its key, such as "assets/brand/logo.png".
    static QString path(const QString &key);
    /// The asset's bytes, or nothing when it is missing or unreadable.
    static std::optional<QByteArray> bytes(const QString &key);
    /// The asset as UTF-8 text, or nothing.
    static std::optional<QString> text(const QString &key);
    /// The asset decoded as an image; a null image when missing or undecodable.
    static QImage image(const QString &key);
};
