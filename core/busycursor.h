#pragma once

namespace core {

// Shows the hourglass while it lives (when the program has a screen).
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Takes every hourglass down at once (the common error display does this).
    static void resetAll();

private:
    bool active_ = false;
};

}  // namespace core
