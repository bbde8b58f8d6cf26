#pragma once
// PublicPreviewScreen: the read-only page a signed-out visitor sees of one public channel or
// group (avatar, name with its marks, handle, size, description) with a call to sign up or sign
// in. The root shows it instead of the sign-in gate while signed out with the public preview
// requested; both buttons leave it for the gate. It draws only what the state holds.

#include <QString>
#include <QWidget>

class AppState;

namespace compose {

/// A count in the public preview: plain digits below 1000, else thousands ("K") or millions
/// ("M"), with one decimal below 10 of the unit and none from 10 on.
QString fmt(qint64 n);

/// The count line: fmt(count), a space and "подписчиков" for a channel, else "участников".
QString publicPreviewCountLine(const QString &kind, qint64 count);

class PublicPreviewScreen : public QWidget {
public:
    explicit PublicPreviewScreen(AppState &state, QWidget *parent = nullptr);

    /// The views shown now (found by object name: "previewSpinner", "previewTopBar",
    /// "previewInfoCard").
    QWidget *page() const { return _page; }
    /// The window's caption bar (move, minimise, maximise, close) above the page of a wide
    /// window, as over the sign-in gate; none on a narrow one.
    QWidget *captionBar() const;
    void refresh();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppState &_state;
    void _place();

    QWidget *_wallpaper = nullptr;
    QWidget *_caption = nullptr;
    QWidget *_page = nullptr;
    // The window's photo source the page was built with: the root makes the screen before
    // placing it in its window.
    const void *_photos = nullptr;
};

/// The root's view while signed out with a public preview requested.
QWidget *makePublicPreviewScreen(AppState &state, QWidget *parent);

}  // namespace compose
