#pragma once
// The small views around the composer's field row: the reply or edit bar and the forward bar at
// the top of the plate, the channel signature switch above it, the role status that stands in for
// the composer while a sub-window checks a channel's posting right, and the lock rail of a hold
// recording. The phone chat screen and the mini chat window reuse the last three.

#include <QRectF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class AppState;

/// A painted bar: an accent stripe, a title and a detail line, and a close button.
class ComposerBarBase : public QWidget {
public:
    ComposerBarBase(AppState &state, QWidget *parent);
    const QString &title() const { return _title; }
    const QString &detail() const { return _detail; }
    QRectF closeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    virtual void onClose() = 0;
    virtual void onBody() {}
    void setTexts(QString title, QString detail);

    AppState &_s;

private:
    QString _title;
    QString _detail;
    bool _closeHovered = false;
};

/// The reply or edit bar.
class CompBar : public ComposerBarBase {
public:
    CompBar(AppState &state, QWidget *parent = nullptr);
    void refresh();

protected:
    void onClose() override;
};

/// The forward bar: a click on the bar opens the forward options, the cross cancels.
class ForwardBar : public ComposerBarBase {
public:
    ForwardBar(AppState &state, QWidget *parent = nullptr);
    void refresh();

protected:
    void onClose() override;
    void onBody() override;
};

/// The channel signature switch: "От имени канала" or "С подписью автора".
class ChannelPostByline : public QWidget {
public:
    ChannelPostByline(AppState &state, QString chatId, QWidget *parent = nullptr);
    void setChatId(QString chatId);
    void refresh();
    bool hidden() const { return _hidden; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppState &_s;
    QString _chatId;
    bool _hidden = false;
};

/// "Загрузка…" while the posting right is fetched, else the failure text and "Повторить".
class ChannelRoleStatus : public QWidget {
public:
    ChannelRoleStatus(AppState &state, QString chatId, QWidget *parent = nullptr);
    void setChatId(QString chatId);
    void refresh();
    bool loading() const { return _loading; }
    QString text() const;
    QRectF retryRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppState &_s;
    QString _chatId;
    bool _loading = false;
};

/// The rail above the record button while a hold recording can still be locked.
class LockRail : public QWidget {
public:
    explicit LockRail(double progress, QWidget *parent = nullptr);
    void setProgress(double progress);
    double progress() const { return _p; }
    bool padlockClosed() const { return _p > 0.78; }
    bool onAccent() const { return _p > 0.97; }
    double chevronOpacity() const { return 1 - _p; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _p = 0;
    QVariantAnimation _scale;
};
