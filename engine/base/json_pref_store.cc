// The JSON file preference store.
#include "engine/base/json_pref_store.h"

#include <errno.h>
#include <sys/stat.h>

#include <utility>

#include "engine/base/bind.h"
#include "engine/base/callback_helpers.h"
#include "engine/base/check.h"
#include "engine/base/file.h"
#include "engine/base/file_util.h"
#include "engine/base/json_reader.h"
#include "engine/base/json_writer.h"
#include "engine/base/location.h"
#include "engine/base/logging.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/thread_restrictions.h"

namespace engine {

namespace {

// How many "<name>.bad", "<name>.bad.1", ... names are tried for an unparsable
// file.
constexpr int kMovedAsideNames = 10;

// Reads the whole file, telling a missing file (the only case in which writing
// a new one is safe) apart from every other failure.
PrefReadError ReadPreferenceFile(const NativePath& path,
                                 std::string* contents,
                                 std::string* why) {
  File::Error error = File::Error::kOk;
  if (ReadFileToString(path, contents, JsonPrefStore::kMaxFileSize, &error))
    return PrefReadError::kNone;
  // Whatever the failed read put here is dropped, so the caller gets the whole contents or none.
  contents->clear();
  *why = File::ErrorToString(error);
  // Splits failures by what the store may do next: kNoFile leaves it writable, the other two make
  // ReadPrefs turn it read-only. An error not listed here falls to kFileOther, so an unfamiliar
  // failure ends in not overwriting.
  switch (error) {
    case File::Error::kNotFound:
      return PrefReadError::kNoFile;
    case File::Error::kAccessDenied:
      return PrefReadError::kAccessDenied;
    default:
      return PrefReadError::kFileOther;
  }
}

// Runs on the file sequence.
void WriteToFile(const NativePath& path, const std::string& json) {
  // A new profile may lack its directory, so it is created before the write. Failures are logged
  // and not passed back to the store, which cleared write_pending_ before posting this task.
  NativePath directory = path.DirName();
  if (!DirectoryExists(directory) && !CreateDirectory(directory)) {
    LOG(ERROR) << "Could not create the directory of preference file "
               << path.value();
    return;
  }
  if (!WriteFileAtomically(path, json))
    LOG(ERROR) << "Could not write preference file " << path.value();
}

// Unlike PathExists, a dangling symbolic link counts as taken: nothing is
// renamed over it.
bool LinkOrFileExists(const NativePath& path) {
  struct stat info;
  // lstat examines the link itself rather than its target. A failure other than ENOENT, such as a
  // denied lookup, also counts as taken, because the name is not known to be free.
  return lstat(path.value().c_str(), &info) == 0 || errno != ENOENT;
}

}  // namespace

JsonPrefStore::JsonPrefStore(
    NativePath path,
    scoped_refptr<SequencedTaskRunner> file_task_runner,
    TimeDelta commit_interval)
    : path_(std::move(path)),
      file_task_runner_(std::move(file_task_runner)),
      commit_interval_(commit_interval) {
  CHECK(file_task_runner_);
}

JsonPrefStore::~JsonPrefStore() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  // The posted write is a free function bound to the path and the text, not to this object, so it
  // can run after the store is gone.
  WriteNow();
}

bool JsonPrefStore::IsInitializationComplete() const {
  return read_done_;
}

const GenericValue* JsonPrefStore::GetValue(std::string_view key) const {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  return prefs_.FindByDottedPath(key);
}

GenericValue::Dict JsonPrefStore::GetValues() const {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  return prefs_.Clone();
}

void JsonPrefStore::SetValue(std::string_view key, GenericValue value) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  // ReadPrefs replaces prefs_ as a whole, so a change made earlier would be lost.
  CHECK(read_done_) << "preferences changed before they were read";
  const GenericValue* old_value = prefs_.FindByDottedPath(key);
  if (old_value && *old_value == value)
    return;
  prefs_.SetByDottedPath(key, std::move(value));
  ScheduleWrite();
  // Comes after the value is stored, so an observer that reads the key back sees the new value.
  NotifyPrefValueChanged(key);
}

void JsonPrefStore::RemoveValue(std::string_view key) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  CHECK(read_done_) << "preferences changed before they were read";
  // False means nothing was stored under the key, so there is neither a write to schedule nor a
  // change to report.
  if (!prefs_.RemoveByDottedPath(key))
    return;
  ScheduleWrite();
  NotifyPrefValueChanged(key);
}

PrefReadError JsonPrefStore::ReadPrefs() {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  CHECK(!read_done_) << "preferences read twice";
  AssertBlockingAllowed();
  std::string contents;
  std::string why;
  read_error_ = ReadPreferenceFile(path_, &contents, &why);
  if (read_error_ == PrefReadError::kNone) {
    JSONReader::Result result =
        JSONReader::ReadAndReturnValueWithError(contents);
    if (!result.has_value()) {
      read_error_ = PrefReadError::kJsonParse;
      why = result.error().ToString();
    } else if (!result->is_dict()) {
      read_error_ = PrefReadError::kJsonType;
      why = std::string("the top level is a ") +
            GenericValue::GetTypeName(result->type()) + ", not a dictionary";
    } else {
      prefs_ = std::move(*result).TakeDict();
    }
  }

  // prefs_ is filled only for kNone. This switch settles whether later changes may replace the
  // file: yes when it was read, is missing or was moved aside, no while unusable contents still
  // sit at path_.
  switch (read_error_) {
    case PrefReadError::kNone:
    case PrefReadError::kNoFile:
      break;
    case PrefReadError::kAccessDenied:
    case PrefReadError::kFileOther:
      read_only_ = true;
      LOG(ERROR) << "Cannot read preference file " << path_.value() << ": "
                 << why << ". Changes are kept in memory only.";
      break;
    case PrefReadError::kJsonParse:
    case PrefReadError::kJsonType:
      if (MoveAside()) {
        LOG(ERROR) << "Preference file " << path_.value() << " is unusable ("
                   << why << "); moved it to " << moved_aside_path_.value()
                   << ".";
      } else {
        read_only_ = true;
        LOG(ERROR) << "Preference file " << path_.value() << " is unusable ("
                   << why
                   << ") and could not be moved aside. Changes are kept in "
                      "memory only.";
      }
      break;
  }
  if (read_error_ != PrefReadError::kNone)
    read_error_message_ = std::move(why);
  // Set before observers are told, so that one of them can change a preference without failing the
  // CHECK in SetValue. A missing file is reported as success; a file moved aside is reported as
  // failure although the store stays writable.
  read_done_ = true;
  NotifyInitializationCompleted(read_error_ == PrefReadError::kNone ||
                                read_error_ == PrefReadError::kNoFile);
  return read_error_;
}

bool JsonPrefStore::MoveAside() {
  // Tries ".bad" for i = 0, then ".bad.1" to ".bad.9". A failed move ends the search instead of
  // trying the next name.
  for (int i = 0; i < kMovedAsideNames; ++i) {
    NativePath target(path_.value() + ".bad" +
                      (i ? "." + NumberToString(i) : ""));
    if (LinkOrFileExists(target))
      continue;  // an earlier unusable file: keep it too
    if (!Move(path_, target))
      return false;
    moved_aside_path_ = target;
    return true;
  }
  return false;
}

PrefReadError JsonPrefStore::GetReadError() const {
  return read_error_;
}

bool JsonPrefStore::ReadOnly() const {
  return read_only_;
}

void JsonPrefStore::ScheduleWrite() {
  if (read_only_)
    return;
  write_pending_ = true;
  // The running delay is not restarted. With a 10 second interval, changes at 0 s and 9 s both go
  // out at 10 s, so a steady stream of changes cannot postpone the write forever.
  if (delay_scheduled_)
    return;
  delay_scheduled_ = true;
  // The weak pointer keeps a waiting delay from holding the store alive or calling into a
  // destroyed one.
  SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
      FROM_HERE,
      BindOnce(&JsonPrefStore::OnCommitDelayElapsed, weak_factory_.GetWeakPtr(),
               write_generation_),
      commit_interval_);
}

void JsonPrefStore::OnCommitDelayElapsed(uint64_t generation) {
  // For example, a change posts a delay with generation 0 and a commit raises the counter to 1.
  // The next change posts a delay with generation 1; when the older one fires, 0 differs from 1
  // and the newer batch keeps its full interval.
  if (generation != write_generation_)
    return;  // a commit wrote in the meantime
  WriteNow();
}

void JsonPrefStore::WriteNow() {
  // Raised even when there is nothing to write: clearing delay_scheduled_ lets the next change
  // post a new delay, so one still queued must no longer match.
  ++write_generation_;
  delay_scheduled_ = false;
  if (!write_pending_ || read_only_)
    return;
  write_pending_ = false;
  std::string json;
  if (!JSONWriter::WriteWithOptions(GenericValue(prefs_.Clone()),
                                    JSONWriter::OPTIONS_PRETTY_PRINT, &json)) {
    // Only reachable when someone stored what JSON cannot hold; PrefService
    // refuses that.
    LOG(ERROR) << "Preferences for " << path_.value()
               << " cannot be written as JSON";
    return;
  }
  file_task_runner_->PostTask(FROM_HERE,
                              BindOnce(&WriteToFile, path_, std::move(json)));
}

void JsonPrefStore::CommitPendingWrite(OnceClosure reply) {
  DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_checker_);
  WriteNow();
  if (!reply)
    return;
  // The reply follows every write posted so far on the file sequence. Should
  // that sequence refuse tasks, it still runs, here.
  auto [after_writes, fallback] = SplitOnceCallback(std::move(reply));
  // The empty task is a marker behind the write that WriteNow may just have posted. The callback
  // is split because a once-closure moved into a refused post could not be used again.
  if (!file_task_runner_->PostTaskAndReply(FROM_HERE, DoNothing(),
                                           std::move(after_writes)))
    SequencedTaskRunner::GetCurrentDefault()->PostTask(FROM_HERE,
                                                       std::move(fallback));
}

}  // namespace engine
