#pragma once

#include <QString>

namespace plat {

// Every transfer started from now on trusts the certificate authorities of
// this PEM file as well as the system's. It exists so that tests can serve
// TLS on loopback under a throwaway authority with verification on, as for
// any server; the app never calls it. A later call replaces the file, an
// empty path leaves the system's alone. False (and nothing changed) when
// the file holds no certificate.
bool trustCertificateAuthoritiesIn(const QString& pemPath);

} // namespace plat
