// Out-of-line members of the request records.
#include "engine/net/url_request_records.h"

namespace engine {

// Defines the defaulted constructors, destructors and assignments of three records out of line, so
// code that copies or destroys a record calls these instead of expanding every member's work in
// place. Copies go member by member, so a copied request still refers to the same upload body.
ResourceRequestRecord::ResourceRequestRecord() = default;
ResourceRequestRecord::~ResourceRequestRecord() = default;
ResourceRequestRecord::ResourceRequestRecord(const ResourceRequestRecord&) =
    default;
ResourceRequestRecord& ResourceRequestRecord::operator=(
    const ResourceRequestRecord&) = default;
ResourceRequestRecord::ResourceRequestRecord(ResourceRequestRecord&&) noexcept =
    default;
ResourceRequestRecord& ResourceRequestRecord::operator=(
    ResourceRequestRecord&&) noexcept = default;

LoaderResponseHead::LoaderResponseHead() = default;
LoaderResponseHead::~LoaderResponseHead() = default;
LoaderResponseHead::LoaderResponseHead(const LoaderResponseHead&) = default;
LoaderResponseHead& LoaderResponseHead::operator=(const LoaderResponseHead&) =
    default;
LoaderResponseHead::LoaderResponseHead(LoaderResponseHead&&) noexcept = default;
LoaderResponseHead& LoaderResponseHead::operator=(
    LoaderResponseHead&&) noexcept = default;

// Declaring the copy operations without move ones leaves this type with no implicit move, so
// std::move on it copies the header lists.
FollowRedirectParams::FollowRedirectParams() = default;
FollowRedirectParams::~FollowRedirectParams() = default;
FollowRedirectParams::FollowRedirectParams(const FollowRedirectParams&) =
    default;
FollowRedirectParams& FollowRedirectParams::operator=(
    const FollowRedirectParams&) = default;

}  // namespace engine
