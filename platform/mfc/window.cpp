// Window records, message dispatch through message maps, and the CWnd calls.
#include <cstring>
#include <unordered_set>

#include "mfc_private.h"
#include "win32_bridge.h"

namespace mfc {
namespace {

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

std::unordered_set<Window*>& Live() {
  static std::unordered_set<Window*> live;
  return live;
}

struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Message>& Current() {
  static std::vector<Message> stack;
  return stack;
}

gboolean OnTimer(gpointer data);

struct TimerData {
  HWND window;
  UINT_PTR id;
};

}  // namespace

Window::Window() { Live().insert(this); }

Window::~Window() {
  ending = true;
  Live().erase(this);
  Forget(this);
  for (auto& [id, timer] : timers) g_source_remove(timer.source);
  Disconnect();
  if (object) object->m_hWnd = nullptr;
  object = nullptr;
}

Window* Window::From(HWND hwnd) {
  Window* w = reinterpret_cast<Window*>(hwnd);
  return w && Live().count(w) ? w : nullptr;
}

Window::Connection::Connection(gpointer object, gulong handler) : id(handler) { g_weak_ref_init(&instance, object); }

Window::Connection::~Connection() { g_weak_ref_clear(&instance); }

void Window::Connect(gpointer instance, const char* signal, GCallback handler, bool after) {
  gulong id = g_signal_connect_data(instance, signal, handler, this, nullptr, after ? G_CONNECT_AFTER : GConnectFlags(0));
  connections_.push_back(std::make_unique<Connection>(instance, id));
}

void Window::Disconnect() {
  for (auto& c : connections_)
    if (gpointer instance = g_weak_ref_get(&c->instance)) {
      if (g_signal_handler_is_connected(instance, c->id)) g_signal_handler_disconnect(instance, c->id);
      g_object_unref(instance);
    }
  connections_.clear();
}

LRESULT Window::Native(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXTLENGTH:
      return LRESULT(text.size());
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      size_t n = text.size() < wParam - 1 ? text.size() : wParam - 1;
      // A double-byte character is never cut in half.
      size_t i = 0;
      while (i < n) {
        size_t step = IsGbkLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + step > n) break;
        i += step;
      }
      std::memcpy(out, text.data(), i);
      out[i] = '\0';
      return LRESULT(i);
    }
    default:
      return 0;
  }
}

void Window::SetEnabled(bool on) {
  enabled = on;
  if (widget && dialog) gtk_widget_set_sensitive(widget, on);
}

POINT Window::ClientOrigin() const {
  POINT p = dialog ? dialog->ClientOrigin() : POINT{0, 0};
  p.x += rect.left;
  p.y += rect.top;
  return p;
}

LRESULT Send(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!w) return 0;
  Current().push_back({message, wParam, lParam});
  LRESULT r = w->object ? w->object->WindowProc(message, wParam, lParam) : w->Native(message, wParam, lParam);
  Current().pop_back();
  return r;
}

bool CurrentMessage(UINT* message, WPARAM* wParam, LPARAM* lParam) {
  if (Current().empty()) return false;
  *message = Current().back().message;
  *wParam = Current().back().wParam;
  *lParam = Current().back().lParam;
  return true;
}

std::string ToUtf8(const std::string& gbk) { return win32::GbkToUtf8(gbk.c_str()); }
std::string FromUtf8(const char* utf8) { return win32::Utf8ToGbk(utf8 ? utf8 : ""); }

namespace {

gboolean OnTimer(gpointer data) {
  auto* t = static_cast<TimerData*>(data);
  Window* w = Window::From(t->window);
  if (!w) return G_SOURCE_REMOVE;
  Send(w, WM_TIMER, t->id, 0);
  return G_SOURCE_CONTINUE;
}

void FreeTimer(gpointer data) { delete static_cast<TimerData*>(data); }

}  // namespace

}  // namespace mfc

using mfc::Window;

// ---- Run-time classes -----------------------------------------------------------
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == pBaseClass) return TRUE;
  return FALSE;
}

const CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// ---- CWnd ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (Window* w = Window::From(m_hWnd))
    if (w->object == this) w->object = nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  Window* w = Window::From(hWnd);
  if (!w) return nullptr;
  if (w->object) return w->object;
  if (!w->proxy) {
    w->proxy = std::make_unique<CWnd>();
    w->proxy->m_hWnd = hWnd;
  }
  return w->proxy.get();
}

CWnd* CWnd::GetActiveWindow() {
  Window* w = mfc::ActiveWindow();
  return w ? FromHandle(w->handle()) : nullptr;
}

BOOL CWnd::Attach(HWND hWndNew) {
  Window* w = Window::From(hWndNew);
  if (!w || m_hWnd || w->object) return FALSE;
  w->object = this;
  m_hWnd = hWndNew;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (Window* w = Window::From(h))
    if (w->object == this) w->object = nullptr;
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  auto* dialog = pParent ? dynamic_cast<mfc::DialogWindow*>(Window::From(pParent->m_hWnd)) : nullptr;
  Window* control = dialog ? dialog->Control(int(nID)) : nullptr;
  return control ? Attach(control->handle()) : FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return mfc::Send(Window::From(m_hWnd), message, wParam, lParam);
}

void CWnd::SetWindowText(LPCSTR lpszString) {
  SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString ? lpszString : ""));
}

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
  if (!lpszStringBuf || nMaxCount <= 0) return 0;
  lpszStringBuf[0] = '\0';
  return int(mfc::Send(Window::From(m_hWnd), WM_GETTEXT, WPARAM(nMaxCount), reinterpret_cast<LPARAM>(lpszStringBuf)));
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
  Window* w = Window::From(m_hWnd);
  if (!w) return FALSE;
  BOOL wasDisabled = !w->enabled;
  if (bool(bEnable) != w->enabled) {
    w->SetEnabled(bEnable != FALSE);
    mfc::Send(w, WM_ENABLE, WPARAM(bEnable != FALSE), 0);
  }
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  Window* w = Window::From(m_hWnd);
  return w && w->enabled;
}

BOOL CWnd::IsWindowVisible() const {
  Window* w = Window::From(m_hWnd);
  return w && w->widget && gtk_widget_is_visible(w->widget) && gtk_widget_get_mapped(w->widget);
}

BOOL CWnd::IsIconic() const {
  auto* d = dynamic_cast<mfc::DialogWindow*>(Window::From(m_hWnd));
  return d && d->minimized();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

CWnd* CWnd::GetDlgItem(int nID) const {
  auto* d = dynamic_cast<mfc::DialogWindow*>(Window::From(m_hWnd));
  Window* c = d ? d->Control(nID) : nullptr;
  return c ? FromHandle(c->handle()) : nullptr;
}

void CWnd::GetClientRect(LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = RECT{0, 0, 0, 0};
  if (Window* w = Window::From(m_hWnd)) *lpRect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = RECT{0, 0, 0, 0};
  Window* w = Window::From(m_hWnd);
  if (!w) return;
  if (!w->dialog) {
    // A dialog: its frame on the screen.
    int x = 0, y = 0;
    if (GdkWindow* g = gtk_widget_get_window(w->widget)) gdk_window_get_origin(g, &x, &y);
    *lpRect = RECT{x, y, x + gtk_widget_get_allocated_width(w->widget), y + gtk_widget_get_allocated_height(w->widget)};
    return;
  }
  POINT o = w->ClientOrigin();
  *lpRect = RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC) {
  Window* w = Window::From(m_hWnd);
  if (!w) return 0;
  auto old = w->timers.find(nIDEvent);
  if (old != w->timers.end()) g_source_remove(old->second.source);
  // The platform's timers are not faster than about 10 ms.
  guint interval = nElapse < 10 ? 10 : nElapse;
  guint source =
      g_timeout_add_full(G_PRIORITY_DEFAULT, interval, mfc::OnTimer, new mfc::TimerData{m_hWnd, nIDEvent}, mfc::FreeTimer);
  w->timers[nIDEvent] = Window::Timer{source, interval};
  return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  Window* w = Window::From(m_hWnd);
  if (!w) return FALSE;
  auto t = w->timers.find(nIDEvent);
  if (t == w->timers.end()) return FALSE;
  g_source_remove(t->second.source);
  w->timers.erase(t);
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != message) continue;
      if (message == WM_COMMAND && (e->nID != LOWORD(wParam) || e->nCode != HIWORD(wParam))) continue;
      LRESULT r = e->pfn(this, wParam, lParam);
      if (pResult) *pResult = r;
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Window::From(m_hWnd);
  return w ? w->Native(message, wParam, lParam) : 0;
}

LRESULT CWnd::Default() {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  return mfc::CurrentMessage(&message, &wParam, &lParam) ? DefWindowProc(message, wParam, lParam) : 0;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  if (!Window::From(m_hWnd)) return FALSE;
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CWnd::OnPaint() { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
