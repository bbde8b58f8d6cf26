/*
 * Keeps the overlay's one frame in step with the state. A new address or locale, or new theme
 * tokens, leads to _rebuild(), and _fill() then keeps, replaces or leaves out the frame to match
 * _address.
 */
#include "features/moderation/staff_admin_screen.h"

#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "widgets/slice_builder.h"

#include <QVBoxLayout>

namespace staff_admin_screen {

struct Slice {
    QString address;
    // The callback never reads this; it makes two slices differ after a language change.
    int localeVersion = 0;
    bool operator==(const Slice &) const = default;
};

Slice select(const AppState &state) { return {state.screens.staffAdminUrl.value_or(QString()), state.localeVersion()}; }

}  // namespace staff_admin_screen

StaffAdminFrame::StaffAdminFrame(QString address, QWidget *parent)
    : QWidget(parent),
      _address(std::move(address)) {
    setObjectName(QStringLiteral("StaffAdminFrame"));
}

StaffAdminScreen::StaffAdminScreen(AppState &state, QWidget *parent)
    : ModerationListScreen(state, QStringLiteral("StaffAdminScreen"), "Администрирование", &AppState::closeStaffAdmin,
                           parent) {
    observeSlice(this, &state, &staff_admin_screen::select, [this](const staff_admin_screen::Slice &slice) {
        _address = slice.address;
        _rebuild();
    });
    watchTokens(this, state, [this](const ThemeTokens &) { _rebuild(); });
}

bool StaffAdminScreen::_fill(const ThemeTokens &, QWidget *list, QVBoxLayout *column) {
    // Deleting clears the QPointer, so the check below makes a new frame. This comes before the
    // empty return, so a frame for an old address does not stay behind.
    if (_frame && _frame->address() != _address) delete _frame.data();
    if (_address.isEmpty()) return false;
    if (!_frame) _frame = new StaffAdminFrame(_address, list);
    column->addWidget(_frame);
    _frame->show();
    return true;
}
