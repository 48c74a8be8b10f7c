// The data resources and strings built into the executable (one locale,
// "en-US").
#include "engine/content/common/resource_bundle.h"
#include "engine/content/common/resource_ids.h"

namespace engine {
namespace {

// Holds the HTML pages and interface strings compiled into the program and hands them out as two
// tables of id and text. The texts carry $1 and $2 as places for values, and these tables return
// them unfilled. Everything is constant data with static storage, so the spans from the two
// getters stay valid for the whole run and nobody frees them.
constexpr char kNetErrorPage[] = R"html(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<title>$1</title>
<style>
body { font-family: sans-serif; margin: 15% 10%; color: #202124; }
h1 { font-size: 1.5em; font-weight: normal; }
code { color: #5f6368; }
</style>
</head>
<body>
<h1>This page could not be loaded</h1>
<p>$1</p>
<p><code>$2</code></p>
</body>
</html>
)html";

// The script asks the server that delivered the page for /json/list and adds one item per target.
// A target with an empty title shows its URL, and one without devtoolsFrontendUrl gets a link with
// no href. Titles and URLs are set through textContent, so markup in them shows as plain text.
constexpr char kDevToolsDiscoveryPage[] = R"html(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>Inspectable pages</title>
<style>
body { font-family: sans-serif; margin: 2em; }
li { margin: 0.5em 0; }
.url { color: #5f6368; font-size: smaller; }
</style>
</head>
<body>
<h1>Inspectable pages</h1>
<ul id="targets"></ul>
<script>
fetch('/json/list').then((response) => response.json()).then((targets) => {
  const list = document.getElementById('targets');
  for (const target of targets) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.textContent = target.title || target.url;
    if (target.devtoolsFrontendUrl)
      link.href = target.devtoolsFrontendUrl;
    const url = document.createElement('div');
    url.className = 'url';
    url.textContent = target.url;
    item.append(link, url);
    list.append(item);
  }
});
</script>
</body>
</html>
)html";

// Sorted by id.
constexpr ResourceEntry kResources[] = {
    {kIdrNetErrorPage, kNetErrorPage},
    {kIdrDevToolsDiscoveryPage, kDevToolsDiscoveryPage},
};

// Sorted by id; UTF-8 text. Plural messages use ICU's message format.
constexpr ResourceEntry kStrings[] = {
    {kIdsMinimumFontSize, "0"},
    {kIdsCaptionMinimize, "Minimize"},
    {kIdsCaptionMaximize, "Maximize"},
    {kIdsCaptionRestore, "Restore"},
    {kIdsCaptionClose, "Close"},
    {kIdsUnknownDeviceName, "Unknown device ($1)"},
    {kIdsNotificationDismiss, "Dismiss"},
    {kIdsBadgeOverflowText, "$1+"},
    {kIdsBadgeOverflowDescription,
     "{COUNT, plural, =1 {More than 1 unread notification} other {More than "
     "# unread notifications}}"},
    {kIdsBadgeUncountedDescription, "Unread notifications"},
    {kIdsBadgeCountDescription,
     "{COUNT, plural, =0 {No unread notifications} =1 {1 unread "
     "notification} other {# unread notifications}}"},
};

}  // namespace

// The span views the static array itself; no copy is made.
std::span<const ResourceEntry> GetBuiltinResourceTable() {
  return kResources;
}

// Kept apart from the resource table, so ids are looked up among strings only.
std::span<const ResourceEntry> GetBuiltinStringTable() {
  return kStrings;
}

}  // namespace engine
