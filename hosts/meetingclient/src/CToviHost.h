#pragma once
// The running meeting client: its host window "ToviRXApp_HostWindow", the IPC server of the
// channel named after its process id, the launch requests of its command line and of later starts
// of the program (handed over by WM_COPYDATA), and the delivery of answers with the faults the
// scenario asks for. Everything runs on the main thread; the IPC server's thread only posts what
// it receives to the host window.

#include <windows.h>
#include <wqt_ipc/IPCServer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CMeetingStore.h"
#include "CRequestHandler.h"
#include "CScenario.h"
#include "CTranscript.h"

namespace toviclient {

struct CHostOptions {
  std::string strLaunchUrl;       // "tovilaunch://..." or empty
  std::string strScenarioPath;    // empty: the prefix's meetingclient/scenario.json
  std::string strTranscriptPath;  // empty: the prefix's meetingclient/transcript.jsonl
};

class CToviHost : public wqt_ipc::CIPCServer::Listener {
 public:
  explicit CToviHost(CHostOptions options);
  ~CToviHost() override;

  // Makes the window and starts the server; false when either fails.
  bool Start();
  // Runs the message loop until the window is closed; the exit code.
  int Run();
  HWND Window() const { return m_hWnd; }

  // IPC server thread.
  void OnClientConnected(wqt_ipc::CIPCServer::ConnectionId nConnection, int32_t nPid) override;
  void OnClientMessage(wqt_ipc::CIPCServer::ConnectionId nConnection,
                       const Jvx::JvxMQ_Msg& msg) override;

 private:
  enum class Via { CopyData, Ipc, Launch };
  struct CPending {
    Via via = Via::CopyData;
    wqt_ipc::CIPCServer::ConnectionId nConnection = 0;
    std::string strSenderId;
    CClientAnswer answer;
    bool bForged = false;
    bool bForwarded = false;  // answers a launch URL another start handed over
  };
  struct CLaunch {
    CParsedRequest request;
    int nTries = 0;
    bool bForwarded = false;
  };
  struct CIncoming {
    wqt_ipc::CIPCServer::ConnectionId nConnection;
    uint32_t nType;
    std::string strPayload;
  };

  static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnCopyData(HWND hFrom, const COPYDATASTRUCT* pCds);
  LRESULT OnHandOver(const std::string& strUrl);
  // A launch URL, from the command line or handed over: noted, and its request answered once a
  // plug-in is there.
  void QueueLaunch(const std::string& strUrl, bool bForwarded);
  void OnIncoming(const CIncoming& incoming);
  void HandleRequest(Via via,
                     const CParsedRequest& request,
                     uint32_t nWireAction,
                     const std::string& strText,
                     wqt_ipc::CIPCServer::ConnectionId nConnection);
  void Schedule(const CPending& pending, uint32_t nDelayMs);
  void Deliver(UINT_PTR nId);
  bool DeliverByCopyData(const CPending& pending);
  bool DeliverForged(const CPending& pending);
  void TryLaunchRequests();

  static const char* ViaName(Via via);

  CHostOptions m_options;
  CScenario m_scenario;
  CMeetingStore m_store;
  CTranscript m_transcript;
  HWND m_hWnd = nullptr;
  std::unique_ptr<wqt_ipc::CIPCServer> m_pServer;
  std::map<UINT_PTR, CPending> m_pending;
  UINT_PTR m_nNextId = 1000;
  // Requests of each action a fault with a number of times has taken.
  std::map<uint32_t, uint32_t> m_mapFaultsTaken;
  std::vector<CLaunch> m_launches;
  std::mutex m_connLock;
  wqt_ipc::CIPCServer::ConnectionId m_nLastConnection = 0;
};

}  // namespace toviclient
