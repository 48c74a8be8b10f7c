// The loaders of the two local schemes, behind the same factory interface as
// the network's, so a caller picks a factory per scheme (and the runtime can
// put its archive-aware file loader in the file loader's place):
//
// - file: reads files and lists directories (a simple HTML index), asking an
//   access policy first: a refused path fails with ERR_ACCESS_DENIED, a
//   missing one with ERR_FILE_NOT_FOUND.
// - data: serves the URL's own bytes (percent-decoded, or Base64).
//
// Both do their work on an IO thread they are given (the Network thread in
// the browser) and report to the caller's sequence like the network's
// loaders. Redirects never happen; priority and pausing change nothing.
#ifndef ENGINE_NET_SERVICE_LOCAL_URL_LOADER_FACTORIES_H_
#define ENGINE_NET_SERVICE_LOCAL_URL_LOADER_FACTORIES_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/content/common/canonical_url.h"
#include "engine/net/url_loader.h"

namespace engine {

// Whether |path| may be read (a file) or listed (a directory). Called on the
// IO thread, so it must be safe to run there. A null policy allows all.
using FileAccessPolicy = RepeatingCallback<bool(const NativePath& path)>;

class FileUrlLoaderFactory : public UrlLoaderFactory {
 public:
  FileUrlLoaderFactory(scoped_refptr<SingleThreadTaskRunner> io_task_runner,
                       FileAccessPolicy policy);

  std::unique_ptr<UrlLoader> CreateLoaderAndStart(
      int32_t request_id,
      uint32_t options,
      ResourceRequestRecord request,
      UrlLoaderClient* client) override;
  scoped_refptr<UrlLoaderFactory> Clone() override;

 private:
  ~FileUrlLoaderFactory() override;

  const scoped_refptr<SingleThreadTaskRunner> io_task_runner_;
  const FileAccessPolicy policy_;
};

class DataUrlLoaderFactory : public UrlLoaderFactory {
 public:
  explicit DataUrlLoaderFactory(
      scoped_refptr<SingleThreadTaskRunner> io_task_runner);

  std::unique_ptr<UrlLoader> CreateLoaderAndStart(
      int32_t request_id,
      uint32_t options,
      ResourceRequestRecord request,
      UrlLoaderClient* client) override;
  scoped_refptr<UrlLoaderFactory> Clone() override;

 private:
  ~DataUrlLoaderFactory() override;

  const scoped_refptr<SingleThreadTaskRunner> io_task_runner_;
};

// The local path a file: URL names (percent-decoded); nullopt when the URL is
// no file URL, names another host than "" or "localhost", or decodes to a
// path holding NUL.
std::optional<NativePath> FilePathFromFileUrl(const CanonicalUrl& url);

struct DataUrlContent {
  std::string mime_type;  // lower case; "text/plain" when the URL has none
  std::string charset;    // "US-ASCII" when the URL has no type at all
  std::string data;
};

// The parts of a "data:" URL text; nullopt without the comma or with Base64
// that does not decode.
std::optional<DataUrlContent> ParseDataUrl(std::string_view spec);

}  // namespace engine

#endif  // ENGINE_NET_SERVICE_LOCAL_URL_LOADER_FACTORIES_H_
