#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace monitor {

// A client code as the tables hold it (UTF-8), or nothing for NULL.
using ClientCode = std::optional<std::string>;

// The clients whose rows a refresh run computes again. A whole run computes every client. An
// incremental run computes only the clients (and pseudo-clients) that what changed since the
// last committed run reaches: new trades, moved prices. Every other client's rows in the margin
// tables stand as that run left them, which is what a whole run would write for them again.
class ChangedClients {
public:
    // Every client: a whole run.
    ChangedClients() = default;
    // Only these (in any order, repeats allowed).
    static ChangedClients only(std::vector<ClientCode> codes) {
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        ChangedClients changed;
        changed.everyone_ = false;
        changed.codes_ = std::move(codes);
        return changed;
    }

    bool everyone() const { return everyone_; }
    bool contains(const ClientCode& code) const {
        return everyone_ || std::binary_search(codes_.begin(), codes_.end(), code);
    }
    // The clients, sorted (NULL first); empty for a whole run.
    const std::vector<ClientCode>& codes() const { return codes_; }

private:
    bool everyone_ = true;
    std::vector<ClientCode> codes_;
};

}  // namespace monitor
