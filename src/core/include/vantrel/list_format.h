// A device list assembled in one format, record by record: what both windows' Save writes and what
// vantrel-discover streams. Each record is framed by device_export.h and inventory_text.h; this is where
// the records become a whole file or stream, once per format.
//
// A saved file and the stream differ where their readers do:
//   text  the lines as shown; a file with a plan marks each device line and has a line per missing device,
//         while the stream's lines stay plain device lines (scripts read them) and name no missing device;
//   CSV   the same header and rows either way (the inventory's columns with a plan);
//   JSON  a file is one array, the stream one object per line, and only the stream says a device left.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "vantrel/device_export.h"
#include "vantrel/device_table.h"
#include "vantrel/device_view.h"
#include "vantrel/inventory.h"
#include "vantrel/plan.h"

enum class Framing { file, stream };

class ListFormat {
 public:
  virtual ~ListFormat() = default;
  // Before the first record: CSV's header row, a JSON file's "[". Written even when no record follows.
  virtual std::string header() const = 0;
  // A device's record with its separator and line end. `verdict`: what the plan says of it (ignored
  // without a plan; without a verdict, the record has no inventory).
  virtual std::string device(const DeviceRecord& record, const Verdict* verdict = nullptr) = 0;
  // A device that left (vantrel-discover --watch): empty for the formats that have no way to say it.
  virtual std::string gone(const DeviceRecord& record, const Verdict* verdict = nullptr) = 0;
  // A planned device that did not answer: empty where the format has no room for it.
  virtual std::string missing(const PlannedDevice& device) = 0;
  // After the last record: a JSON file's "]".
  virtual std::string footer() const = 0;
};

// `plan`, when there is one, must outlive the format. `via`: devices may be heard through far hosts (a run
// or a window with hosts to discover through): CSV gains a last column "via" and JSON a member "via", the
// host as the user named it, empty or null for this computer's own links. Without it both stay as they
// were before far hosts existed.
std::unique_ptr<ListFormat> list_format(ExportFormat format, Framing framing, const Plan* plan = nullptr,
                                        bool via = false);

// `rows` as a whole file, in the order given: table rows, and with a plan the missing rows (kMissingRow on,
// as a view gives them) where they stand among them. Each device is judged against the plan. `via` as for
// list_format.
std::string export_rows(const DeviceTable& table, const std::vector<std::size_t>& rows, ExportFormat format,
                        const Plan* plan = nullptr, bool via = false);
