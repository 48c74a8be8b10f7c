// Two PEM certificates for tests: a self-signed root and a leaf it issued
// (P-256 keys, valid until 2125).
#ifndef ENGINE_NET_TEST_TEST_CERTIFICATES_H_
#define ENGINE_NET_TEST_TEST_CERTIFICATES_H_

namespace engine::test {

// Subject "/CN=Vornelle Test Root".
inline constexpr char kRootCertificatePem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkjCCATegAwIBAgIUU9beYL+sEY9es1ZzhWAxf2gKUNkwCgYIKoZIzj0EAwIw\n"
    "HTEbMBkGA1UEAwwSVm9ybmVsbGUgVGVzdCBSb290MCAXDTI2MTIyMTE1MzA0NVoY\n"
    "DzIxMjYxMTI3MTUzMDQ1WjAdMRswGQYDVQQDDBJWb3JuZWxsZSBUZXN0IFJvb3Qw\n"
    "WTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAARQMKTjxdf1ml/JVU63xAd9oQpbmkcs\n"
    "Nq9OYRafEzwgvvHRKMPg4fWAgq4UJCj1fEXBLiaAga4ZzUDo4tRbVRCpo1MwUTAd\n"
    "BgNVHQ4EFgQUt5liMtT1rhNrD/UWWfVs+YAYsvIwHwYDVR0jBBgwFoAUt5liMtT1\n"
    "rhNrD/UWWfVs+YAYsvIwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBG\n"
    "AiEA3cYkbHnXsf4N4fDaO8as3wcLB+JQ5lce7elfsQECQrQCIQCvO+L+m7SXLYNP\n"
    "+UTWI/bLuQG0FN7hil9RDpfWeIDOYA==\n"
    "-----END CERTIFICATE-----\n";

// Subject "/CN=leaf.test", issued by the root above.
inline constexpr char kLeafCertificatePem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBLjCB1AIUAyy6LWlQ3cy7ltRFof3y24xnTaQwCgYIKoZIzj0EAwIwHTEbMBkG\n"
    "A1UEAwwSVm9ybmVsbGUgVGVzdCBSb290MCAXDTI2MTIyMTE1MzA0NVoYDzIxMjYx\n"
    "MTI3MTUzMDQ1WjAUMRIwEAYDVQQDDAlsZWFmLnRlc3QwWTATBgcqhkjOPQIBBggq\n"
    "hkjOPQMBBwNCAAQE+w84PWhrXZXq8vFsDW+/fliw53O6dDDZJ5LksvhDP9QKiN2k\n"
    "HvyHce85OyQfEKTCrNu2DlAXiVLWRZybADgZMAoGCCqGSM49BAMCA0kAMEYCIQCE\n"
    "qda5p2PdlEIdIr5iwAiJRMl2GxcEbR9IyT2tvQW02AIhAMwpssO0feU6JLS0rc+M\n"
    "zZiZsXL7+PPtMqLKXk8qPFcE\n"
    "-----END CERTIFICATE-----\n";

}  // namespace engine::test

#endif  // ENGINE_NET_TEST_TEST_CERTIFICATES_H_
