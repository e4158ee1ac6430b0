/*
 * Maps each web request failure to its fixed GBK message. The messages are converted from UTF-8
 * literals on the first call and held in function statics, so the returned references stay valid
 * for the rest of the program.
 */
#include "net/web_request.h"

#include <map>

const Text& WebRequestFailureText(WebRequestFailure failure) {
  static const std::map<WebRequestFailure, Text> kTexts = {
      {WebRequestFailure::NoWinHttp, Utf8ToGbk("700 当前系统不支持WinHttp服务!")},
      {WebRequestFailure::BadUrl, Utf8ToGbk("701 解析URL地址失败!")},
      {WebRequestFailure::SessionFailed, Utf8ToGbk("702 创建WinHttp会话失败!")},
      {WebRequestFailure::ConnectFailed, Utf8ToGbk("703 创建WinHttp连接失败!")},
      {WebRequestFailure::OpenRequestFailed, Utf8ToGbk("704 创建WinHttp请求失败!")},
      {WebRequestFailure::TimeoutsFailed, Utf8ToGbk("705 设置超时时间失败!")},
      {WebRequestFailure::CredentialsFailed, Utf8ToGbk("707 设置代理凭证失败!")},
      {WebRequestFailure::CookieSwitchFailed, Utf8ToGbk("708 禁止自动设置Cookies失败!")},
      {WebRequestFailure::RedirectSwitchFailed, Utf8ToGbk("709 重定向设置失败!")},
      {WebRequestFailure::HeadersFailed, Utf8ToGbk("710 设置协议头失败!")},
      {WebRequestFailure::SendFailed, Utf8ToGbk("711 发送请求失败!")},
      {WebRequestFailure::NoResponse, Utf8ToGbk("712 服务器未响应!")},
      {WebRequestFailure::ReadFailed, Utf8ToGbk("713 读取数据失败!")},
  };
  // at throws std::out_of_range for a failure value that has no entry in the map.
  return kTexts.at(failure);
}

const Text& CertificateFailureText() {
  static const Text kText = Utf8ToGbk("忽略错误/证书错误  失败！");
  return kText;
}
