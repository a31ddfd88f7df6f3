#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace testsupport {

// A server identity made for one test: a fresh key and a self-signed certificate for the
// loopback address 127.0.0.1, valid for a day. Only a client told to trust the certificate
// accepts the server; nothing else on the machine does.
struct SelfSignedIdentity {
    QSslCertificate certificate;
    QSslKey key;

    static SelfSignedIdentity make();
};

}  // namespace testsupport
