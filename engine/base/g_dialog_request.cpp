// The dialog request's four transitions.
#include "base/g_dialog_request.h"

#include <utility>

void GDialogRequest::SetTimed(int32_t forPlayer, std::string first, std::string second, std::string third,
                              float seconds) {
    // An earlier End may have left state at 1, which would close the dialog instead of showing
    // this one.
    state = 0;
    player = forPlayer;
    text = std::move(first);
    secondText = std::move(second);
    thirdText = std::move(third);
    time = seconds;
    choices.clear();
}

void GDialogRequest::SetChoice(int32_t forPlayer, std::string first, std::vector<std::string>& offered,
                               std::string second, std::string third) {
    state = 0;
    player = forPlayer;
    text = std::move(first);
    secondText = std::move(second);
    thirdText = std::move(third);
    time = 0.0f;
    // The swap takes the list over without copying strings, but hands the previous request's
    // choices to the caller, hence the clear that follows.
    choices.swap(offered);
    offered.clear();
}

void GDialogRequest::End() {
    Clear();
    // Must follow Clear, which resets state to 0.
    state = 1;
}

void GDialogRequest::Clear() {
    *this = GDialogRequest{};
}
