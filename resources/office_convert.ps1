
param([string]$Mode, [string]$In, [string]$Out)
$ErrorActionPreference = 'Stop'
# Opened documents never run their macros: AutomationSecurity 3 before every open.
try {
  $ext = [System.IO.Path]::GetExtension($In).ToLower()
  if ($Mode -eq 'pdf2word') {
    $word = New-Object -ComObject Word.Application
    try {
      $word.Visible = $false
      $word.DisplayAlerts = 0
      $word.AutomationSecurity = 3
      $doc = $word.Documents.Open($In, $false, $true, $false)
      $doc.SaveAs([ref]$Out, [ref]16)
      $doc.Close([ref]0)
    } finally { $word.Quit() }
  } elseif (@('.doc', '.docx', '.rtf', '.odt') -contains $ext) {
    $word = New-Object -ComObject Word.Application
    try {
      $word.Visible = $false
      $word.DisplayAlerts = 0
      $word.AutomationSecurity = 3
      $doc = $word.Documents.Open($In, $false, $true, $false)
      $doc.ExportAsFixedFormat($Out, 17)
      $doc.Close([ref]0)
    } finally { $word.Quit() }
  } elseif (@('.xls', '.xlsx', '.xlsm', '.csv') -contains $ext) {
    $excel = New-Object -ComObject Excel.Application
    try {
      $excel.Visible = $false
      $excel.DisplayAlerts = $false
      $excel.AutomationSecurity = 3
      # UpdateLinks 0, ReadOnly true
      $book = $excel.Workbooks.Open($In, 0, $true)
      $book.ExportAsFixedFormat(0, $Out)
      $book.Close($false)
    } finally { $excel.Quit() }
  } elseif (@('.ppt', '.pptx', '.pps', '.ppsx') -contains $ext) {
    $running = @(Get-Process -Name POWERPNT -ErrorAction SilentlyContinue).Count -gt 0
    $ppt = New-Object -ComObject PowerPoint.Application
    try {
      $ppt.AutomationSecurity = 3
      # ReadOnly -1, Untitled 0, WithWindow 0
      $pres = $ppt.Presentations.Open($In, -1, 0, 0)
      $pres.SaveAs($Out, 32)
      $pres.Close()
    } finally { if (-not $running) { $ppt.Quit() } }
  } else {
    throw 'unsupported'
  }
  exit 0
} catch {
  exit 1
}
