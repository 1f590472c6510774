#include "vantrel/list_format.h"

#include <nlohmann/json.hpp>

#include "vantrel/inventory_text.h"
#include "vantrel/shown_form.h"

namespace {

// A CSV record (with its CRLF) with the via cell last.
std::string with_via_cell(std::string record, std::string_view via) {
  record.insert(record.size() - 2, "," + csv_cell(via));
  return record;
}

// A JSON object (one line, no line end) with the member "via" last.
std::string with_via_member(std::string object, std::string_view via) {
  const nlohmann::json value = via.empty() ? nlohmann::json() : nlohmann::json(std::string(via));
  object.insert(object.size() - 1,
                ",\"via\":" + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return object;
}

// Device lines as shown, one per line. With a plan (a saved file), each is marked with the plan's words
// and the missing devices have lines of their own.
class TextList final : public ListFormat {
 public:
  explicit TextList(const Plan* plan) : plan_(plan) {}
  std::string header() const override { return {}; }
  std::string device(const DeviceRecord& record, const Verdict* verdict) override {
    if (plan_ && verdict) return marked_line(record.line(), *plan_, *verdict) + "\n";
    return shown_form(record.line()) + "\n";
  }
  std::string gone(const DeviceRecord&, const Verdict*) override { return {}; }
  std::string missing(const PlannedDevice& device) override {
    return plan_ ? missing_line(device) + "\n" : std::string();
  }
  std::string footer() const override { return {}; }

 private:
  const Plan* plan_;
};

class CsvList final : public ListFormat {
 public:
  CsvList(const Plan* plan, bool via) : plan_(plan), via_(via) {}
  std::string header() const override {
    std::string header = plan_ ? csv_inventory_header() : csv_header();
    if (via_) header.insert(header.size() - 2, ",via");
    return header;
  }
  std::string device(const DeviceRecord& record, const Verdict* verdict) override {
    std::string row = plan_ && verdict ? csv_row(record, *plan_, *verdict) : csv_row(record);
    return via_ ? with_via_cell(std::move(row), record.via()) : row;
  }
  std::string gone(const DeviceRecord&, const Verdict*) override { return {}; }
  std::string missing(const PlannedDevice& device) override {
    return via_ ? with_via_cell(csv_missing_row(device), {}) : csv_missing_row(device);
  }
  std::string footer() const override { return {}; }

 private:
  const Plan* plan_;
  bool via_;
};

// A file: "[", the objects indented one per line and separated by commas, "]". The stream: one object per
// line, so that a reader can act on each device as it comes.
class JsonList final : public ListFormat {
 public:
  JsonList(const Plan* plan, Framing framing, bool via) : plan_(plan), framing_(framing), via_(via) {}
  std::string header() const override { return framing_ == Framing::file ? "[" : ""; }
  std::string device(const DeviceRecord& record, const Verdict* verdict) override {
    return framed(object(record, verdict, false));
  }
  std::string gone(const DeviceRecord& record, const Verdict* verdict) override {
    return framing_ == Framing::stream ? framed(object(record, verdict, true)) : std::string();
  }
  std::string missing(const PlannedDevice& device) override {
    return framed(via_ ? with_via_member(json_missing_object(device), {}) : json_missing_object(device));
  }
  std::string footer() const override {
    if (framing_ == Framing::stream) return {};
    return records_ == 0 ? "]\n" : "\n]\n";
  }

 private:
  std::string object(const DeviceRecord& record, const Verdict* verdict, bool gone) const {
    std::string object =
        plan_ && verdict ? json_object(record, *plan_, *verdict, gone) : json_object(record, gone);
    return via_ ? with_via_member(std::move(object), record.via()) : object;
  }
  std::string framed(const std::string& object) {
    if (framing_ == Framing::stream) return object + "\n";
    return (records_++ == 0 ? "\n  " : ",\n  ") + object;
  }

  const Plan* plan_;
  Framing framing_;
  bool via_;
  std::size_t records_ = 0;
};

}  // namespace

std::unique_ptr<ListFormat> list_format(ExportFormat format, Framing framing, const Plan* plan, bool via) {
  switch (format) {
    case ExportFormat::csv:
      return std::make_unique<CsvList>(plan, via);
    case ExportFormat::json:
      return std::make_unique<JsonList>(plan, framing, via);
    case ExportFormat::text:
      break;
  }
  // The stream's text lines are device lines only, plan or not.
  return std::make_unique<TextList>(framing == Framing::file ? plan : nullptr);
}

std::string export_rows(const DeviceTable& table, const std::vector<std::size_t>& rows, ExportFormat format,
                        const Plan* plan, bool via) {
  const std::unique_ptr<ListFormat> list = list_format(format, Framing::file, plan, via);
  std::string file = list->header();
  for (const std::size_t row : rows) {
    if (row >= kMissingRow) {
      if (plan) file += list->missing((*plan)[row - kMissingRow]);
      continue;
    }
    const DeviceRecord& record = table[row];
    if (!plan) {
      file += list->device(record);
      continue;
    }
    const Verdict verdict = judge(*plan, record.serial_number(), record.address());
    file += list->device(record, &verdict);
  }
  return file + list->footer();
}
