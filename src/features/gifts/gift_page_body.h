#pragma once
// GiftPageBody: the body under a loading gift page's header: a spinner until the first load
// ends, the retry view when it failed, and the page's content once there is something to show.

#include <QWidget>

#include <exception>
#include <functional>

class ArcSpinner;
class GiftRetry;

class GiftPageBody : public QWidget {
public:
    /// `content` (taken over) fills the body while it is shown.
    explicit GiftPageBody(QWidget *content, QWidget *parent = nullptr);

    /// The content when `loaded`; else the retry view with the text of `error` and `retry` as
    /// its action when there is an error, else the spinner.
    void apply(bool loaded, const std::exception_ptr &error, std::function<void()> retry);

    bool spinnerShown() const;
    GiftRetry *retryView() const { return _retry; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    QWidget *_content;
    ArcSpinner *_spinner;
    GiftRetry *_retry = nullptr;
};
