/*
 * Buffers ended spans in a bounded queue and hands them to the exporter in batches from one
 * background thread. on_end appends under mutex_ and wakes the thread once a full batch is
 * waiting. run sleeps until that happens or until schedule_delay passes, then exports with the
 * lock released. The destructor raises stop_ and joins. start must run before any export can
 * happen.
 */
#include <pthread.h>

#include <system_error>

#include "otel.hpp"

namespace zur_erovur::otel {

BatchSpanProcessor::BatchSpanProcessor(std::unique_ptr<SpanExporter> exporter, BatchConfig config)
    : exporter_(std::move(exporter)), config_(config) {}

BatchSpanProcessor::~BatchSpanProcessor() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool BatchSpanProcessor::start(std::string& error) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    error = e.what();
    return false;
  }
  pthread_setname_np(thread_.native_handle(), kBatchThreadName);
  return true;
}

void BatchSpanProcessor::on_end(std::unique_ptr<SpanData> span) {
  bool full_batch;
  {
    std::lock_guard lock(mutex_);
    // Once max_queue_size is reached, new spans are discarded while the queued ones are kept.
    if (queue_.size() >= config_.max_queue_size) return;  // dropped
    queue_.push_back(std::move(span));
    // Equality, not >=, so only the push that completes a batch sends a notification.
    full_batch = queue_.size() == config_.max_export_batch_size;
  }
  if (full_batch) wake_.notify_one();
}

void BatchSpanProcessor::run() {
  auto next_export = std::chrono::steady_clock::now() + config_.schedule_delay;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    wake_.wait_until(lock, next_export,
                     [&] { return stop_ || queue_.size() >= config_.max_export_batch_size; });
    if (stop_) break;
    // Decides the mode of this round: a timer round drains the whole queue, a wake-up drains full
    // batches only.
    const bool timer = std::chrono::steady_clock::now() >= next_export;
    // On the timer everything queued goes out; otherwise full batches only.
    while (!queue_.empty() && (timer || queue_.size() >= config_.max_export_batch_size)) {
      std::vector<std::unique_ptr<SpanData>> batch;
      while (!queue_.empty() && batch.size() < config_.max_export_batch_size) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      // Export runs unlocked so on_end never waits for an export to finish.
      lock.unlock();
      exporter_->export_batch(batch, std::chrono::steady_clock::now() + config_.export_timeout);
      lock.lock();
    }
    // The next deadline counts from the end of this round, not from the missed one.
    if (timer) next_export = std::chrono::steady_clock::now() + config_.schedule_delay;
  }
}

}  // namespace zur_erovur::otel
