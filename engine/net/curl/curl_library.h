// libcurl, loaded on first use. The engine calls curl's functions by their own
// names (curl_easy_init, curl_easy_setopt, ...): this library defines them as
// small forwarders that load Debian's libcurl the first time one is called,
// so a process that never makes a request never maps libcurl and the two
// dozen libraries it depends on (TLS, LDAP, SSH, Kerberos, RTMP, ...).
//
// When libcurl cannot be loaded, the forwarders answer as libcurl answers a
// failure: CURLE_FAILED_INIT, CURLM_INTERNAL_ERROR, null handles and lists,
// and a version record with no features; the reason is logged once.
//
// Every curl function the tree calls must have a forwarder in
// curl_library.cc; one without it fails to link, since nothing else defines
// curl's names. Thread-safe: the library is loaded under std::call_once.
#ifndef ENGINE_NET_CURL_CURL_LIBRARY_H_
#define ENGINE_NET_CURL_CURL_LIBRARY_H_

namespace engine {

// Whether libcurl is loaded (or can be, when |load| is set: it then loads it).
bool IsCurlLibraryAvailable(bool load);

}  // namespace engine

#endif  // ENGINE_NET_CURL_CURL_LIBRARY_H_
