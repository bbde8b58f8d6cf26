#pragma once
// The QR sign-in step's code card and the QR picture itself (libqrencode): black square modules
// with square finder patterns on white, drawn at a given size.

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace signin {

/// The QR code of `payload` as a `size` × `size` picture (a quiet zone of one module included);
/// a null image when it cannot be encoded.
QImage renderQr(const QString &payload, int size);

/// A 216 × 216 white box: the code, "Подготовка кода…" before the first payload, or the failure
/// text with "Обновить"; under it the line that reports a scan.
class QrCodeCard : public QWidget {
public:
    explicit QrCodeCard(QWidget *parent = nullptr);
    void setState(std::optional<QString> token, QString status, std::function<void()> onRefresh);
    /// The failure text shown, or empty.
    QString message() const;
    bool preparing() const;
    bool scannedShown() const;
    bool codeShown() const { return _state == State::code; }
    const QImage &code() const { return _code; }
    void tapRefresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { preparing, code, failed };
    State _state = State::preparing;
    std::optional<QString> _token;
    QImage _code;
    std::function<void()> _onRefresh;
    QWidget *_box;
    QLabel *_message, *_preparing, *_scanned;
    QWidget *_refresh;
};

}  // namespace signin
