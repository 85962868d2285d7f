/*
 * Loads OpenBLAS at run time and passes matrix products on to it. The first call of blas() opens
 * the library and looks up its two functions under a once flag; later calls read the same result.
 * open_blas must have succeeded before sgemm, which calls the stored pointer without a test.
 */
#include "onnx/blas.h"

#include <cblas.h>
#include <dlfcn.h>

#include <mutex>

#include "onnx/engine.h"

namespace tavrin::onnx {
namespace {

constexpr const char* kBlasLibrary = "libopenblas.so.0";

struct Blas {
  decltype(&cblas_sgemm) sgemm = nullptr;
  decltype(&openblas_set_num_threads) set_num_threads = nullptr;
  std::string error;
};

const Blas& blas() {
  static Blas b;
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept open for the life of the process: its threads and buffers stay with it.
    void* lib = ::dlopen(kBlasLibrary, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* why = ::dlerror();
      b.error = std::string(kBlasLibrary) + ": " + (why ? why : "cannot be opened");
      return;
    }
    b.sgemm = reinterpret_cast<decltype(&cblas_sgemm)>(::dlsym(lib, "cblas_sgemm"));
    b.set_num_threads = reinterpret_cast<decltype(&openblas_set_num_threads)>(::dlsym(lib, "openblas_set_num_threads"));
    // sgemm stays null unless both functions were found, so that one pointer tells open_blas
    // whether loading worked, and error then holds the reason.
    if (b.sgemm == nullptr || b.set_num_threads == nullptr) {
      b.sgemm = nullptr;
      b.error = std::string(kBlasLibrary) + ": cblas_sgemm or openblas_set_num_threads missing";
    }
  });
  return b;
}

}  // namespace

Status<std::string> open_blas() {
  const Blas& b = blas();
  if (b.sgemm == nullptr) return make_error(b.error);
  return Unit{};
}

void use_one_thread() {
  const Blas& b = blas();
  if (b.set_num_threads != nullptr) b.set_num_threads(1);
}

void sgemm(int m, int n, int k, const float* a, int lda, const float* b, int ldb, float* c, int ldc) {
  blas().sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, a, lda, b, ldb, 0.0f, c, ldc);
}

}  // namespace tavrin::onnx
