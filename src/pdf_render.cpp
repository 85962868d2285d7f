/*
 * Moves and tears down the PDF render client and gives its calls fixed answers: starting yields a
 * default client, none is reported as running, polls come back empty and requests return false.
 */
#include "pdf_render.h"

namespace tavrin {

PdfRenderClient& PdfRenderClient::operator=(PdfRenderClient&& other) noexcept {
  // Self-assignment leaves the client alone. Otherwise its old state goes through
  // drop_pdf_render_client, as in the destructor, before the first member is overwritten.
  if (this != &other) {
    drop_pdf_render_client(*this);
    results = std::move(other.results);
    requested = std::move(other.requested);
    prefetch_key = std::move(other.prefetch_key);
    queue = std::move(other.queue);
    thread = std::move(other.thread);
    thread_ended = std::move(other.thread_ended);
    pending = std::move(other.pending);
    ready = std::move(other.ready);
  }
  return *this;
}
PdfRenderClient::~PdfRenderClient() { drop_pdf_render_client(*this); }

Result<PdfRenderClient, std::string> start_pdf_renderer(PdfRedrawRequest) { return PdfRenderClient{}; }
bool pdf_renderer_running(const PdfRenderClient&) { return false; }
PdfPoll poll_pdf_renders(PdfRenderClient&, const std::string&, const std::filesystem::path&, uint64_t, uint32_t) {
  return {};
}
bool request_pdf_render(PdfRenderClient&, const std::string&, const std::filesystem::path&, uint64_t, uint32_t, uint64_t) {
  return false;
}
void drain_pdf_results(PdfRenderClient&) {}
void begin_pdf_frame(PdfRenderClient&) {}
void prefetch_pdf_page(PdfRenderClient&, const Document&, const std::filesystem::path&) {}
void prune_pdf_requests(PdfRenderClient&) {}
std::vector<MipLevel> build_mip_chain(MipLevel level0) {
  std::vector<MipLevel> levels;
  // level0 is moved in as the only level, so the result is never empty.
  levels.push_back(std::move(level0));
  return levels;
}
void drop_pdf_render_client(PdfRenderClient&) {}

}  // namespace tavrin
