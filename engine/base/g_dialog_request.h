// The one dialog that game scripts ask the interface to show or close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Each new request replaces the previous one; the interface delivers the request once per step and
// clears it.
struct GDialogRequest {
    int32_t state = 0; // 0 show (or nothing pending), 1 close the dialog
    int32_t player = 0;
    std::string text;
    std::vector<std::string> choices;
    float time = 0.0f;
    std::string secondText;
    std::string thirdText;

    void SetTimed(int32_t forPlayer, std::string first, std::string second, std::string third, float seconds);
    // Takes the choices over; the caller's list is left empty.
    void SetChoice(int32_t forPlayer, std::string first, std::vector<std::string>& offered,
                   std::string second, std::string third);
    void End();
    void Clear();
};
