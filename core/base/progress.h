#pragma once

#include <QString>

namespace core {

// Progress of long work: the window shows a counter or a bar and lets pending events run;
// the work asks whether the user cancelled. The default does nothing.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setStatus(const QString& text) { (void)text; }
    // total < 0 when the total is not known.
    virtual void setValue(qint64 done, qint64 total = -1) {
        (void)done;
        (void)total;
    }
    virtual bool isCancelled() const { return false; }

    // A progress that shows nothing.
    static Progress& none();
};

}  // namespace core
