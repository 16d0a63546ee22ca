#pragma once
// TCurlMulti: one libcurl multi handle driven by the Qt event loop of the thread that owns
// it: a QSocketNotifier per socket and direction that curl wants watched, and one QTimer for
// curl's time-outs. The curl clients of one pool (one factory) share it, and so share one
// connection pool, one DNS cache and one limit of connections per host.
//
// libcurl forbids adding or removing an easy handle while one of its callbacks runs; Add,
// Remove and Release wait until the running curl call has returned.

#include <curl/curl.h>

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class QSocketNotifier;

// What the multi tells the owner of an easy handle; set as the handle's CURLOPT_PRIVATE.
class TCurlTransfer {
 public:
  // The transfer of this handle has ended (result CURLE_OK or its error). The handle is
  // still in the multi; the owner removes or reuses it.
  virtual void TransferDone(CURLcode result) = 0;

 protected:
  ~TCurlTransfer() = default;
};

class TCurlMulti : public QObject {
 public:
  TCurlMulti();
  ~TCurlMulti() override;
  TCurlMulti(const TCurlMulti&) = delete;
  TCurlMulti& operator=(const TCurlMulti&) = delete;

  // False when curl refused the handle at once.
  bool Add(CURL* easy);
  void Remove(CURL* easy);
  // Removes the handle (when it is in the multi) and frees it.
  void Release(CURL* easy, bool inMulti);
  // True while curl runs one of its callbacks on our behalf.
  bool InsideCurl() const { return CurlDepth > 0; }
  // At most this many connections to one host (at least 1); the pool keeps twice as many
  // idle. For transfers added from now on.
  void SetMaxHostConnections(int count);

 private:
  struct TWatch {
    QSocketNotifier* Read = nullptr;
    QSocketNotifier* Write = nullptr;
  };
  enum class TOp { Add, Remove, Release, RemoveAndRelease };
  struct TDeferred {
    TOp Op;
    CURL* Easy;
  };

  static int SocketCallback(CURL* easy, curl_socket_t socket, int what, void* multiPtr, void* watchPtr);
  static int TimerCallback(CURLM* multi, long timeoutMs, void* multiPtr);
  void Watch(curl_socket_t socket, int what, TWatch* watch);
  void Unwatch(curl_socket_t socket, TWatch* watch);
  void Act(curl_socket_t socket, int events);
  CURLMcode Apply(const TDeferred& op);
  // Tells the handle's owner that its transfer ended.
  void Finish(CURL* easy, CURLcode result);
  // Runs what waited for curl to return, then hands out finished transfers.
  void Settle();

  CURLM* Multi = nullptr;
  QTimer Timer;
  std::vector<TDeferred> Deferred;
  int CurlDepth = 0;
  long MaxHostConnections = 0;  // as last applied
};
