// A counter with a reset, an 8-bit register that goes through x and z, and a tri-state output,
// simulated to produce the dump the import tests read (counter.vcd).
`timescale 1ns/1ps
module counter(input clk, input rst, output reg [3:0] count, output reg carry);
  always @(posedge clk)
    if (rst) begin
      count <= 4'd0;
      carry <= 1'b0;
    end else begin
      count <= count + 4'd1;
      carry <= (count == 4'd14);
    end
endmodule

module tb;
  reg clk = 0;
  reg rst = 1;
  reg en = 0;
  reg [7:0] bus = 8'bx;
  wire [3:0] count;
  wire carry;
  wire tri_out;
  assign tri_out = en ? clk : 1'bz;
  counter dut(.clk(clk), .rst(rst), .count(count), .carry(carry));
  always #5 clk = ~clk;
  initial begin
    $dumpfile("counter.vcd");
    $dumpvars(0, tb);
    #12 rst = 0;
    bus = 8'hA5;
    #20 en = 1;
    bus = 8'bz;
    #30 bus = 8'h3C;
    #25 $finish;
  end
endmodule
