// The virtual printer's PowerShell script, run elevated with $Action set to "install" or "remove".
// Install makes the spool folders the administrators' own (no inherited or foreign entries, no links);
// users may list the spool folder and create files in it, and change only the files they made.
// Remove deletes only the spool folder's own files, never following a link, then the empty folder.
#pragma once

inline const char kPrinterScript[] = R"PS1(
$ErrorActionPreference = 'Stop'
try {
  $root = Join-Path $env:ProgramData 'VarnelDesk'
  $spool = Join-Path $root 'spool'
  $port = Join-Path $spool 'printout.pdf'
  $name = 'VarnelDesk'
  function Test-Link($p) {
    (Test-Path -LiteralPath $p) -and
      (((Get-Item -LiteralPath $p -Force).Attributes -band [IO.FileAttributes]::ReparsePoint) -ne 0)
  }
  function Set-Rights($p, $users) {
    if (Test-Link $p) { exit 1 }
    if (-not (Test-Path -LiteralPath $p)) { New-Item -ItemType Directory -Path $p | Out-Null }
    if (Test-Link $p) { exit 1 }
    & icacls $p /setowner '*S-1-5-32-544' | Out-Null
    if ($LASTEXITCODE -ne 0) { exit 1 }
    & icacls $p /reset | Out-Null
    if ($LASTEXITCODE -ne 0) { exit 1 }
    $grants = @('*S-1-5-18:(OI)(CI)F', '*S-1-5-32-544:(OI)(CI)F') + $users
    & icacls $p /inheritance:r /grant:r @grants | Out-Null
    if ($LASTEXITCODE -ne 0) { exit 1 }
  }
  if ($Action -eq 'install') {
    Set-Rights $root @('*S-1-5-32-545:(RX)')
    Set-Rights $spool @('*S-1-5-32-545:(RX,WD)', '*S-1-3-0:(OI)(CI)(IO)M')
    if (-not (Get-PrinterPort -Name $port -ErrorAction SilentlyContinue)) { Add-PrinterPort -Name $port }
    if (-not (Get-Printer -Name $name -ErrorAction SilentlyContinue)) {
      Add-Printer -Name $name -DriverName 'Microsoft Print To PDF' -PortName $port
    }
  } elseif ($Action -eq 'remove') {
    if (Get-Printer -Name $name -ErrorAction SilentlyContinue) { Remove-Printer -Name $name }
    if (Get-PrinterPort -Name $port -ErrorAction SilentlyContinue) { Remove-PrinterPort -Name $port }
    try {
      if ((Test-Path -LiteralPath $spool) -and -not (Test-Link $spool)) {
        Get-ChildItem -LiteralPath $spool -Force |
          Where-Object { -not $_.PSIsContainer -and (($_.Attributes -band [IO.FileAttributes]::ReparsePoint) -eq 0) } |
          ForEach-Object { Remove-Item -LiteralPath $_.FullName -Force }
        if (-not (Get-ChildItem -LiteralPath $spool -Force)) { Remove-Item -LiteralPath $spool -Force }
      }
    } catch { }
  } else { exit 1 }
  exit 0
} catch { exit 1 }
)PS1";
