#pragma once
// The own-profile editor inside features/profile (its tests and the gallery use it too): the
// overlay over the window while the editor's working copy exists, its rules as pure functions,
// and the gradient tables.

#include "widgets/system_aware_horizontal_drag.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <optional>

class AppState;
class KeyboardAvoid;
class SelectableEditableText;
struct UsernameCheck;

namespace editprofile {

inline constexpr std::array<const char *, 6> kAvatarSwatches{
    {"linear-gradient(135deg,#C25B5B,#8E3D3D)", "linear-gradient(135deg,#7C5CFF,#5B3BE8)",
     "linear-gradient(135deg,#5C8CFF,#4F6CE5)", "linear-gradient(135deg,#3DDC97,#1FA866)",
     "linear-gradient(135deg,#FF5C9E,#C05CFF)", "linear-gradient(135deg,#FF8A5C,#FF5C7A)"}};
inline constexpr std::array<const char *, 6> kBannerSwatches{
    {"linear-gradient(135deg,#7C5CFF,#5B3BE8)", "linear-gradient(135deg,#5C8CFF,#3B6BE8)",
     "linear-gradient(135deg,#FF5C9E,#C05CFF)", "linear-gradient(135deg,#3DDC97,#1FA866)",
     "linear-gradient(135deg,#FF8A5C,#FF5C7A)", "linear-gradient(135deg,#2A2440,#16121F)"}};

/// The footer under the name form for a verdict ("checking", "ok", "taken", "invalid" or empty)
/// and the own extra user names. Translated now.
struct Verdict {
    enum class Tone { footer, ok, error, accent };
    QString text;
    Tone tone = Tone::footer;
    bool operator==(const Verdict &) const = default;
};
Verdict verdictText(const QString &verdict, const QStringList &extraHandles);

/// The preview's initials: the first letters of the first two words of the typed name, upper
/// case; the draft's own initials when the name is blank or gives none.
QString previewInitials(const QString &typedName, const QString &draftInitials);

/// The overlay: nothing while the editor is closed; otherwise the scrim (a tap or a fast swipe
/// from the left edge closes), the panel with the header, the preview, the fields, the gradient
/// choices and the music slot.
class EditProfileOverlay : public QWidget {
public:
    explicit EditProfileOverlay(AppState &state, QWidget *parent = nullptr);
    ~EditProfileOverlay() override;

    /// The open editor's parts; null while closed.
    SelectableEditableText *nameField() const;
    SelectableEditableText *userField() const;
    SelectableEditableText *bioField() const;
    QWidget *panel() const;
    /// The painted panel in the overlay's coordinates; a press outside it is a scrim tap.
    QRect panelRect() const;
    /// What keeps the panel above an on-screen keyboard.
    KeyboardAvoid *keyboardAvoid() const;
    QString verdict() const;
    QTimer *debounce() const;
    /// Whether "Готово" takes a tap now.
    bool canFinish() const;
    void finish();
    void cancel();
    /// The check's answer for `name` (none: no answer), kept only while the field still holds it;
    /// a pending check is dropped.
    void applyCheck(const QString &name, const std::optional<UsernameCheck> &reply);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Editor;
    void _sync();
    void _layout();

    AppState &_state;
    QPointer<Editor> _editor;
    SystemAwareDragRecognizer _drag;
    bool _scrimPressed = false;
    bool _dragged = false;
};

}  // namespace editprofile
