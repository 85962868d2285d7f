// Steps shared by the idle-time drain and the flush. Not for use outside the autosave.
#pragma once

#include <string>

#include "autosave/autosave.h"

namespace tavrin::autosave_detail {

// The idle step reports failures on standard error and schedules retries for the manifest
// too; the flush does neither for the manifest (it is due at the next dispatch anyway).
enum class Drain : unsigned char { Idle, Flush };

// The manifest of a job: moved out when nobody else holds it any more, else copied.
NotebookManifest take_snapshot(std::shared_ptr<NotebookManifest> job);

// One answer of the worker: counts it off, records a failure and takes its snapshot back
// unless a newer one of the same page (or manifest) is queued or still in flight.
void take_result(Autosave& a, AutosaveResult result, Instant now, Drain drain);

// Puts the snapshots of all unanswered jobs back into the queue (the newest per page, and
// only where nothing newer waits) and forgets them. For a worker that can no longer answer.
void requeue_unanswered(Autosave& a);

// The back-off rule: a missing entry starts at 1 s; the delay doubles with each failure up to 30 s.
void apply_retry_rule(std::optional<SaveRetry>& entry, Instant now);
void apply_retry_rule(std::map<uint64_t, SaveRetry>& retries, uint64_t id, Instant now);

// Nothing queued, nothing in flight, nothing thrown away.
bool everything_saved(const Autosave& a);

// One diagnostic line on standard error.
void write_stderr_line(const std::string& line);

}  // namespace tavrin::autosave_detail
