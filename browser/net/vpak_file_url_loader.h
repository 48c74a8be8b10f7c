// The archive-aware loader of file: URLs. A URL whose path leads into a vpak
// archive ("file:///opt/app/resources/app.vpak/index.html") is answered from
// the archive: the entry is looked up in the archive's header, its bytes are
// read from the archive file (or from the archive's unpacked directory) and,
// when the entry carries integrity data, checked block by block
// (VpakBlockValidator) before any byte of a block reaches the requester. Any
// other file URL, and one naming the archive file itself, goes to the
// engine's own file loader unchanged.
//
// A response has the MIME type of the path's extension (sniffed from the
// first bytes when the extension is unknown), its content length, and honours
// one byte range of a Range request header. Failures complete with a net
// error: -2 for a URL that names no local path or an entry that cannot be
// served, -6 for a missing entry, a directory or an archive that cannot be
// opened, -10, -12, -3 for reads refused for those reasons, and -328 for a
// Range header that does not parse, asks for several ranges or lies outside
// the entry.
//
// Threading: the factory and the loaders it returns belong to the caller's
// sequence, as every UrlLoaderFactory's; each request runs its file work on
// a sequence of its own from the thread pool (blocking allowed) and streams
// its body on the IO thread it was given. Destroying the loader cancels the
// request; its client hears nothing afterwards.
#ifndef BROWSER_NET_VPAK_FILE_URL_LOADER_H_
#define BROWSER_NET_VPAK_FILE_URL_LOADER_H_

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/archive/archive.h"
#include "engine/base/callback.h"
#include "engine/base/native_path.h"
#include "engine/base/ref_counted.h"
#include "engine/base/single_thread_task_runner.h"
#include "engine/net/response_header_block.h"
#include "engine/net/service/local_url_loader_factories.h"
#include "engine/net/url_loader.h"

namespace vornelle {

class VpakFileUrlLoaderFactory : public engine::UrlLoaderFactory {
 public:
  // |io_task_runner|: a thread with an IO pump where bodies are streamed (the
  // Network thread). |file_factory|: the engine's file loader, for paths that
  // do not lead into an archive. |policy| (null allows all): asked with the
  // URL's full path before an archive is looked at, on the request's pool
  // sequence; a refused path fails with ERR_ACCESS_DENIED, so a requester
  // reads inside archives only what it may read outside them. Hand it the
  // policy the file loader of the same requester has.
  static engine::scoped_refptr<engine::UrlLoaderFactory> Create(
      engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
      engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
      engine::FileAccessPolicy policy = engine::FileAccessPolicy());

  VpakFileUrlLoaderFactory(
      engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
      engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
      engine::FileAccessPolicy policy);

  // The request id and options are not used. Responses carry a header block
  // that holds only their Content-Type.
  std::unique_ptr<engine::UrlLoader> CreateLoaderAndStart(
      int32_t request_id,
      uint32_t options,
      engine::ResourceRequestRecord request,
      engine::UrlLoaderClient* client) override;
  engine::scoped_refptr<engine::UrlLoaderFactory> Clone() override;

 private:
  ~VpakFileUrlLoaderFactory() override;

  const engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner_;
  const engine::scoped_refptr<engine::UrlLoaderFactory> file_factory_;
  const engine::FileAccessPolicy policy_;
};

class VpakFileUrlLoader {
 public:
  // Starts |request| for |client| (see the file comment). |extra_headers|,
  // when given, becomes the response's header block, with a Content-Type
  // line added; without it the response has no header lines. For callers
  // with a request and header block of their own (custom-protocol answers
  // that name a file). Never null.
  static std::unique_ptr<engine::UrlLoader> CreateAndStart(
      engine::ResourceRequestRecord request,
      engine::UrlLoaderClient* client,
      std::optional<engine::ResponseHeaderBlock> extra_headers,
      engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
      engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
      engine::FileAccessPolicy policy = engine::FileAccessPolicy());

  // Serves |entry| of the file at |read_path| as the answer to |request|, as
  // if the archive lookup had found it there (|entry|'s offset is absolute in
  // that file). Tests use it for entries with integrity data, which the
  // archive reader only hands out for archives the executable vouches for.
  static std::unique_ptr<engine::UrlLoader> CreateAndStartForEntryForTesting(
      engine::ResourceRequestRecord request,
      engine::UrlLoaderClient* client,
      engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
      const ArchiveFileInfo& entry,
      engine::NativePath read_path);

  // Bytes read before the response is sent (and sniffed when the extension
  // says nothing).
  static constexpr uint32_t kFirstReadBytes = 1024;

  VpakFileUrlLoader(const VpakFileUrlLoader&) = delete;
  VpakFileUrlLoader& operator=(const VpakFileUrlLoader&) = delete;
  // Tells a client that heard no completion yet ERR_ABORTED (a request the
  // pool or the IO thread dropped at shutdown).
  ~VpakFileUrlLoader();

 private:
  // The caller's side of the request, reached through posted tasks.
  class ClientEndpoint;

  explicit VpakFileUrlLoader(std::unique_ptr<ClientEndpoint> client);

  // Posts |loader|'s start to a new pool sequence.
  static void PostStart(
      std::unique_ptr<VpakFileUrlLoader> loader,
      engine::OnceCallback<void(std::unique_ptr<VpakFileUrlLoader>)> start);
  // On the pool sequence: finds the entry, then Serve.
  static void Start(
      engine::ResourceRequestRecord request,
      std::optional<engine::ResponseHeaderBlock> extra_headers,
      engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
      engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
      const engine::FileAccessPolicy& policy,
      std::unique_ptr<VpakFileUrlLoader> loader);
  // Reads, answers and streams |entry| of |read_path|; |url_path| is the
  // URL's full path (its extension gives the MIME type).
  static void Serve(
      std::unique_ptr<VpakFileUrlLoader> loader,
      const engine::ResourceRequestRecord& request,
      std::optional<engine::ResponseHeaderBlock> extra_headers,
      engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
      const engine::NativePath& url_path,
      const engine::NativePath& read_path,
      const ArchiveFileInfo& entry,
      uint64_t start_offset);

  // Sends the completion for |net_error|; nothing more is sent afterwards.
  void OnClientComplete(int32_t net_error);
  // The body writer's report: success completes with the body's length,
  // anything else with -2.
  void OnFileWritten(bool success);

  std::unique_ptr<ClientEndpoint> client_;
  int64_t total_body_length_ = 0;
};

// The scheme -> factory map a frame's navigations and sub-resources load
// through.
using SchemeLoaderFactoryMap =
    std::map<std::string, engine::scoped_refptr<engine::UrlLoaderFactory>>;

// Puts the runtime's file: factory into |factories|: the archive-aware one
// (asking |policy|, see VpakFileUrlLoaderFactory::Create) when build fuse 7
// is on, else the engine's |file_factory| itself. The page road calls it for
// each frame's navigation and sub-resource factories, with the file loader
// and access policy of that frame's process.
void RegisterFileSchemeLoaderFactory(
    SchemeLoaderFactoryMap* factories,
    engine::scoped_refptr<engine::SingleThreadTaskRunner> io_task_runner,
    engine::scoped_refptr<engine::UrlLoaderFactory> file_factory,
    engine::FileAccessPolicy policy);

}  // namespace vornelle

#endif  // BROWSER_NET_VPAK_FILE_URL_LOADER_H_
