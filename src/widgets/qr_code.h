#pragma once
// The QR encoder of the app (libqrencode, 8-bit mode): the module matrix of a text and its
// picture with square modules, the three finder patterns drawable in a colour of their own.
// Used by the sign-in step's code and by the profile's QR card.

#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>

#include <optional>

enum class QrEcc { low, medium, quartile, high };

/// The modules of one code, row by row: `width` × `width`, true for a dark module.
struct QrMatrix {
    int width = 0;
    QVector<bool> dark;

    bool at(int x, int y) const { return dark[y * width + x]; }
};

/// The code of `text` (its UTF-8 bytes); none when it cannot be encoded (too long).
std::optional<QrMatrix> encodeQr(const QString &text, QrEcc ecc);

/// Whether module (x, y) of a code `width` modules wide lies in one of the three 7 × 7 finder
/// patterns (top left, top right, bottom left).
bool isQrFinderModule(int x, int y, int width);

struct QrPictureArgs {
    int size = 216;               // side of the picture, logical pixels
    double margin = 12;           // quiet zone on each side, logical pixels
    double devicePixelRatio = 1;  // the picture carries it
    QColor background;
    QColor finder;  // the finder patterns' modules
    QColor module;  // every other dark module
};

/// The picture of `code`: the background, then each dark module as a square.
QImage renderQrPicture(const QrMatrix &code, const QrPictureArgs &args);
