#pragma once
// The registration's round avatar button: the chosen picture, or the name's initial on a gradient
// of the avatar palette chosen by a hash of the name; a badge at its bottom right and the small
// "Добавить фото" / "Убрать" text under it.

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace signin {

/// The palette index of `name`: 0 for the empty name, else h mod 10 with h = h·31 + c over its
/// UTF-16 units, keeping the low 31 bits.
int avatarPaletteIndex(const QString &name);
/// The first character of `name` as typed, whole (a surrogate pair stays one), in upper case;
/// "?" for the empty name.
QString avatarInitial(const QString &name);

class AvatarPicker : public QWidget {
public:
    AvatarPicker(std::optional<QByteArray> bytes, QString name, std::function<void()> onPick,
                 std::function<void()> onClear, QWidget *parent = nullptr);
    void setArgs(std::optional<QByteArray> bytes, QString name, std::function<void()> onPick,
                 std::function<void()> onClear);
    QWidget *circle() const { return _circle; }
    QLabel *caption() const { return _caption; }
    bool hasPicture() const { return !_image.isNull(); }
    QString initial() const { return avatarInitial(_name); }
    int paletteIndex() const { return avatarPaletteIndex(_name); }
    void tapCaption();

private:
    friend class AvatarCircle;
    std::optional<QByteArray> _bytes;
    QImage _image;
    QString _name;
    std::function<void()> _onPick, _onClear;
    QWidget *_circle;
    QLabel *_caption;
};

}  // namespace signin
