// The failure texts of the web request, byte for byte in GBK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/web_request.h"
#include "tests/gbk_literal.h"

namespace {

TEST(WebRequestFailures, NumberedTexts) {
  const std::vector<std::pair<WebRequestFailure, std::string>> cases = {
      {WebRequestFailure::NoWinHttp, "700 当前系统不支持WinHttp服务!"},
      {WebRequestFailure::BadUrl, "701 解析URL地址失败!"},
      {WebRequestFailure::SessionFailed, "702 创建WinHttp会话失败!"},
      {WebRequestFailure::ConnectFailed, "703 创建WinHttp连接失败!"},
      {WebRequestFailure::OpenRequestFailed, "704 创建WinHttp请求失败!"},
      {WebRequestFailure::TimeoutsFailed, "705 设置超时时间失败!"},
      {WebRequestFailure::CredentialsFailed, "707 设置代理凭证失败!"},
      {WebRequestFailure::CookieSwitchFailed, "708 禁止自动设置Cookies失败!"},
      {WebRequestFailure::RedirectSwitchFailed, "709 重定向设置失败!"},
      {WebRequestFailure::HeadersFailed, "710 设置协议头失败!"},
      {WebRequestFailure::SendFailed, "711 发送请求失败!"},
      {WebRequestFailure::NoResponse, "712 服务器未响应!"},
      {WebRequestFailure::ReadFailed, "713 读取数据失败!"},
  };
  for (const auto& [failure, utf8] : cases) {
    const Text& text = WebRequestFailureText(failure);
    EXPECT_EQ(text, G(utf8));
    // The number in front is the failure's own, followed by one space.
    EXPECT_EQ(text.substr(0, 4), std::to_string(static_cast<int>(failure)) + " ");
  }
  // The certificate text has no number, two ASCII spaces and a full-width "！" (A3 A1).
  EXPECT_EQ(CertificateFailureText(), G("忽略错误/证书错误  失败！"));
  EXPECT_EQ(CertificateFailureText().substr(CertificateFailureText().size() - 2), "\xA3\xA1");
}

}  // namespace
